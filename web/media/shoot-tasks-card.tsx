import { RefreshCw } from "lucide-react";
import { Button } from "@/ui/button";
import { Card, CardAction, CardContent, CardHeader, CardTitle } from "@/ui/card";
import { cn } from "@/ui/cn";
import { formatDateCompact } from "@/ui/format";
import { ListSkeleton } from "@/ui/skeleton";
import type { ShootItem } from "./model";

export interface ShootTasksCardProps {
  shootTasks: ShootItem[];
  isLoading: boolean;
  selectedTaskId: string | null;
  onTaskClick: (id: string) => void;
  onRefresh: () => void;
  onChangeStatus: (id: string) => void;
}

function shootLine(shoot: ShootItem): string {
  let line = shoot.customerName || "Müşteri belirtilmemiş";
  if (shoot.projectName) line += ` · ${shoot.projectName}`;
  if (shoot.dueDate) line += ` · ${formatDateCompact(shoot.dueDate)}`;
  return line;
}

export function ShootTasksCard({ shootTasks, isLoading, selectedTaskId, onTaskClick, onRefresh, onChangeStatus }: ShootTasksCardProps) {
  return (
    <Card data-slot="shoot-tasks-card" size="sm" className="gap-2 py-3">
      <CardHeader className="px-4">
        <CardTitle>Çekim Görevleri</CardTitle>
        <CardAction>
          <Button variant="ghost" size="icon-xs" aria-label="Çekim görevlerini yenile" title="Çekim görevlerini yenile" onClick={onRefresh}>
            <RefreshCw />
          </Button>
        </CardAction>
      </CardHeader>
      <CardContent className="max-h-[200px] overflow-y-auto px-4">
        {isLoading ? (
          <ListSkeleton count={3} hasAvatar={false} lines={2} />
        ) : shootTasks.length === 0 ? (
          <div className="py-4 text-center">
            <p className="text-sm text-muted-foreground">Aktarım bekleyen çekim görevi yok</p>
            <p className="text-xs text-muted-foreground">Çekim görevleri "Çekildi" durumuna alındığında burada görünecek</p>
          </div>
        ) : (
          <ul className="divide-y">
            {shootTasks.map((shoot) => (
              <li
                key={shoot.id}
                data-slot="shoot-row"
                data-selected={shoot.id === selectedTaskId ? "true" : undefined}
                className={cn(
                  "flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 hover:bg-muted/60",
                  shoot.id === selectedTaskId && "bg-accent",
                )}
                onClick={() => onTaskClick(shoot.id)}
              >
                <div className="min-w-0 flex-1">
                  <p data-pane-text className="text-sm font-medium [overflow-wrap:anywhere]">{shoot.title}</p>
                  <p data-pane-text className="text-xs text-muted-foreground [overflow-wrap:anywhere]">{shootLine(shoot)}</p>
                </div>
                <Button
                  variant="outline"
                  size="xs"
                  onClick={(event) => {
                    event.stopPropagation();
                    onChangeStatus(shoot.id);
                  }}
                >
                  Aktarımı Tamamla
                </Button>
              </li>
            ))}
          </ul>
        )}
      </CardContent>
    </Card>
  );
}
