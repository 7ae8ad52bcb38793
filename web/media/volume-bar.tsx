import { Eject, HardDrive, RefreshCw } from "lucide-react";
import type { VolumeInfo } from "@/session/native-types";
import { Badge } from "@/ui/badge";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { Input } from "@/ui/input";
import { Label } from "@/ui/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/ui/select";

export interface VolumeBarProps {
  sourceVolumes: VolumeInfo[];
  selectedVolume: string | null;
  currentVolume: VolumeInfo | null;
  customVolumeName: string | null;
  onVolumeChange: (path: string) => void;
  onCustomNameChange: (name: string | null) => void;
  onRefresh: () => void;
  onEject: () => void;
  isCopying: boolean;
  isEjecting: boolean;
  destinationVolume: VolumeInfo | null;
  onEjectDestination: () => void;
  isEjectingDestination: boolean;
}

export function VolumeBar(props: VolumeBarProps) {
  const { sourceVolumes, selectedVolume, currentVolume, customVolumeName, isCopying, destinationVolume } = props;
  return (
    <div data-slot="volume-bar" className="flex shrink-0 flex-wrap items-center gap-3 border-b px-4 py-2.5">
      <HardDrive className="size-5 text-muted-foreground" aria-hidden />
      <span
        data-slot="volume-status"
        data-connected={currentVolume ? "true" : "false"}
        className={cn("size-2 rounded-full", currentVolume ? "bg-success" : "bg-muted-foreground/40")}
      />
      {sourceVolumes.length > 0 ? (
        <Select value={selectedVolume ?? ""} onValueChange={props.onVolumeChange} disabled={isCopying}>
          <SelectTrigger className="w-[240px] max-w-full" aria-label="Kaynak disk">
            <SelectValue placeholder="Disk seçin..." />
          </SelectTrigger>
          <SelectContent>
            {sourceVolumes.map((volume) => (
              <SelectItem key={volume.path} value={volume.path}>
                {volume.name}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      ) : (
        <span className="text-sm text-muted-foreground">Harici disk bekleniyor...</span>
      )}
      {currentVolume && <Badge variant="outline">Bağlı</Badge>}
      {selectedVolume && (
        <div className="flex items-center gap-2">
          <Label htmlFor="sd-card-name" className="text-sm whitespace-nowrap">
            SD Kart Adı:
          </Label>
          <Input
            id="sd-card-name"
            className="h-8 w-[140px]"
            placeholder="Kart adı"
            value={customVolumeName ?? currentVolume?.label ?? ""}
            disabled={isCopying}
            onChange={(event) => props.onCustomNameChange(event.target.value === "" ? null : event.target.value)}
            onBlur={(event) => {
              const trimmed = event.target.value.trim();
              props.onCustomNameChange(trimmed === "" ? null : trimmed);
            }}
          />
        </div>
      )}
      <div className="ml-auto flex items-center gap-1.5">
        <Button variant="ghost" size="icon-sm" title="Yenile" aria-label="Yenile" onClick={props.onRefresh}>
          <RefreshCw />
        </Button>
        {currentVolume && (
          <Button
            variant="ghost"
            size="icon-sm"
            title="Kaynak Diski Güvenle Çıkar"
            aria-label="Kaynak Diski Güvenle Çıkar"
            disabled={isCopying || props.isEjecting}
            onClick={props.onEject}
          >
            <Eject className={cn(props.isEjecting && "animate-pulse")} />
          </Button>
        )}
        {destinationVolume && (
          <Button
            variant="outline"
            size="sm"
            title={`Hedef diski güvenle çıkar (${destinationVolume.name})`}
            disabled={isCopying || props.isEjectingDestination}
            onClick={props.onEjectDestination}
          >
            <Eject className={cn(props.isEjectingDestination && "animate-pulse")} />
            Hedefi Çıkar
          </Button>
        )}
      </div>
    </div>
  );
}
