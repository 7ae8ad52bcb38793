import { Info } from "lucide-react";
import type { MediaRoot } from "@/session/native-types";
import { Badge } from "@/ui/badge";
import { Card, CardContent, CardHeader, CardTitle } from "@/ui/card";
import { cn } from "@/ui/cn";
import { formatBytes, rootLabel } from "./model";

export interface MediaRootsCardProps {
  mediaRoots: MediaRoot[];
  selectedMediaRoot: MediaRoot | null;
  onSelect: (root: MediaRoot) => void;
  disabled: boolean;
}

export function MediaRootsCard({ mediaRoots, selectedMediaRoot, onSelect, disabled }: MediaRootsCardProps) {
  if (mediaRoots.length === 0) return null;
  return (
    <Card data-slot="media-roots-card" size="sm" className="gap-2 py-3">
      <CardHeader className="px-4">
        <CardTitle>Medya Klasörleri</CardTitle>
      </CardHeader>
      <CardContent className="space-y-2 px-4">
        {mediaRoots.length > 1 && (
          <div className="flex items-start gap-2 rounded-md border border-info/30 bg-info/10 p-2 text-xs text-info">
            <Info className="mt-0.5 size-3.5 shrink-0" aria-hidden />
            <span>
              Bu kartta birden fazla klasör var (video ve fotoğraf ayrı olabilir). Her birini ayrı seçip aktarın — birini
              aktarmak diğerini kapsamaz.
            </span>
          </div>
        )}
        <ul className="space-y-1">
          {mediaRoots.map((root) => (
            <li
              key={root.path}
              data-slot="media-root-row"
              data-selected={selectedMediaRoot?.path === root.path ? "true" : undefined}
              aria-disabled={disabled || undefined}
              className={cn(
                "flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 hover:bg-muted/60",
                selectedMediaRoot?.path === root.path && "bg-accent",
                disabled && "pointer-events-none opacity-50",
              )}
              onClick={() => {
                if (!disabled) onSelect(root);
              }}
            >
              <Badge variant={root.camera_type.includes("Video") ? "default" : "secondary"}>{root.camera_type}</Badge>
              <div className="min-w-0">
                {/* Wraps anywhere: a folder name longer than the row is read whole, not cut. */}
                <p className="font-mono text-sm [overflow-wrap:anywhere]">{rootLabel(root.path)}</p>
                <p className="text-xs text-muted-foreground">
                  {root.file_count} dosya · {formatBytes(root.total_size)}
                </p>
              </div>
            </li>
          ))}
        </ul>
      </CardContent>
    </Card>
  );
}
