import { Folder, Plus, X } from "lucide-react";
import type { MediaFile } from "@/session/native-types";
import { Button } from "@/ui/button";
import { Card, CardAction, CardContent, CardHeader, CardTitle } from "@/ui/card";
import { cn } from "@/ui/cn";
import { Field, FieldLabel } from "@/ui/field";
import { Input } from "@/ui/input";
import { Progress } from "@/ui/progress";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/ui/select";
import { Separator } from "@/ui/separator";
import {
  CUSTOM_TASK,
  destinationPreview,
  formatBytes,
  isPartialAssignment,
  rangeBytes,
  type CopyProgressView,
  type MediaAssignment,
  type SelectingFor,
  type ShootItem,
  type TransferMode,
} from "./model";

export interface AssignmentCardProps {
  assignment: MediaAssignment;
  index: number;
  totalAssignments: number;
  allFiles: MediaFile[];
  shootTasks: ShootItem[];
  selectingFor: SelectingFor | null;
  baseFolder: string;
  sdCardName: string;
  isCopying: boolean;
  onRemove: (index: number) => void;
  onUpdate: (index: number, fields: Partial<MediaAssignment>) => void;
  onTaskSelect: (index: number, value: string) => void;
  onStartFileSelect: (index: number, field: "start" | "end") => void;
}

export function AssignmentCard(props: AssignmentCardProps) {
  const { assignment: a, index, allFiles, isCopying, selectingFor } = props;
  const n = index + 1;
  const picking = (field: "start" | "end") => selectingFor?.index === index && selectingFor.field === field;
  const ordered = a.startIndex !== null && a.endIndex !== null && a.startIndex <= a.endIndex;
  const reversed = a.startIndex !== null && a.endIndex !== null && a.startIndex > a.endIndex;
  const fileName = (i: number | null) => (i === null ? "" : (allFiles[i]?.name ?? ""));

  return (
    <div data-slot="assignment-card" className="space-y-3 rounded-lg border p-3">
      <div className="flex items-center justify-between">
        <span className="text-sm font-medium">Atama {n}</span>
        {props.totalAssignments > 1 && (
          <Button variant="ghost" size="icon-xs" aria-label={`Atama ${n}'i kaldır`} disabled={isCopying} onClick={() => props.onRemove(index)}>
            <X />
          </Button>
        )}
      </div>
      <Field>
        <FieldLabel>Çekim Görevi</FieldLabel>
        <Select value={a.taskId ?? ""} onValueChange={(value) => props.onTaskSelect(index, value)} disabled={isCopying}>
          <SelectTrigger className="w-full" aria-label={`Atama ${n} çekim görevi`}>
            <SelectValue placeholder="Görev seçin..." />
          </SelectTrigger>
          <SelectContent>
            {props.shootTasks.map((shoot) => (
              <SelectItem key={shoot.id} value={shoot.id}>
                {shoot.title} — {shoot.customerName || "?"}
              </SelectItem>
            ))}
            <SelectItem value={CUSTOM_TASK}>Manuel giriş...</SelectItem>
          </SelectContent>
        </Select>
      </Field>
      {a.taskId === CUSTOM_TASK && (
        <div className="grid grid-cols-2 gap-2">
          <Field>
            <FieldLabel htmlFor={`customer-${index}`}>Müşteri Adı</FieldLabel>
            <Input
              id={`customer-${index}`}
              placeholder="Müşteri adı"
              value={a.customerName}
              disabled={isCopying}
              onChange={(event) => props.onUpdate(index, { customerName: event.target.value })}
            />
          </Field>
          <Field>
            <FieldLabel htmlFor={`title-${index}`}>Görev Adı</FieldLabel>
            <Input
              id={`title-${index}`}
              placeholder="Çekim görevi adı"
              value={a.taskTitle}
              disabled={isCopying}
              onChange={(event) => props.onUpdate(index, { taskTitle: event.target.value })}
            />
          </Field>
        </div>
      )}
      <div className="grid grid-cols-2 gap-2">
        {(["start", "end"] as const).map((field) => (
          <Field key={field}>
            <FieldLabel>{field === "start" ? "İlk Dosya" : "Son Dosya"}</FieldLabel>
            <Input
              readOnly
              data-picking={picking(field) ? "true" : undefined}
              className={cn(
                "cursor-pointer font-mono text-xs",
                picking(field) && (field === "start" ? "ring-2 ring-info" : "ring-2 ring-success"),
              )}
              placeholder="Dosya listesinden seçin"
              aria-label={field === "start" ? "İlk dosya — listeden seçin" : "Son dosya — listeden seçin"}
              value={fileName(field === "start" ? a.startIndex : a.endIndex)}
              disabled={isCopying}
              onClick={() => props.onStartFileSelect(index, field)}
            />
          </Field>
        ))}
      </div>
      {ordered && (
        <p className="text-xs text-muted-foreground">
          {(a.endIndex as number) - (a.startIndex as number) + 1} dosya · {formatBytes(rangeBytes(allFiles, a.startIndex as number, a.endIndex as number))}
        </p>
      )}
      {reversed ? (
        <p className="text-xs text-destructive">İlk dosya son dosyadan sonra olamaz</p>
      ) : (
        isPartialAssignment(a) && (
          <p className="text-xs text-warning">
            Bu atama eksik — görev ve dosya aralığını tamamlayın ya da kartı kaldırın. Eksik atama varken aktarım başlatılamaz.
          </p>
        )
      )}
      {a.customerName !== "" && a.taskTitle !== "" && (
        <>
          <Separator />
          <p data-slot="destination-preview" className="flex items-start gap-1.5 text-xs break-all text-muted-foreground">
            <Folder className="mt-0.5 size-3.5 shrink-0" aria-hidden />
            <span>{destinationPreview(a, allFiles, props.baseFolder, props.sdCardName)}</span>
          </p>
        </>
      )}
    </div>
  );
}

export interface AssignmentsPanelProps {
  assignments: MediaAssignment[];
  allFiles: MediaFile[];
  shootTasks: ShootItem[];
  selectingFor: SelectingFor | null;
  baseFolder: string;
  sdCardName: string;
  hasOverlappingRanges: boolean;
  isCopyValid: boolean;
  copyProgress: CopyProgressView | null;
  isCopying: boolean;
  isCancelling: boolean;
  copyButtonText: string;
  transferMode: TransferMode;
  onTransferModeChange: (mode: TransferMode) => void;
  onAddAssignment: () => void;
  onRemoveAssignment: (index: number) => void;
  onUpdateAssignment: (index: number, fields: Partial<MediaAssignment>) => void;
  onAssignmentTaskSelect: (index: number, value: string) => void;
  onStartFileSelect: (index: number, field: "start" | "end") => void;
  onStartCopy: () => void;
  onCancelCopy: () => void;
}

export function AssignmentsPanel(props: AssignmentsPanelProps) {
  const { assignments, allFiles, copyProgress, isCopying, transferMode } = props;
  if (allFiles.length === 0) return null;
  const copy = transferMode === "copy";
  return (
    <Card data-slot="assignments-panel" size="sm" className="min-h-0 flex-1 gap-2 py-3">
      <CardHeader className="px-4">
        <CardTitle>Atamalar</CardTitle>
        <CardAction>
          <Button variant="outline" size="xs" disabled={isCopying} onClick={props.onAddAssignment}>
            <Plus />
            Atama Ekle
          </Button>
        </CardAction>
      </CardHeader>
      <CardContent className="flex min-h-0 flex-1 flex-col gap-3 px-4">
        <div className="min-h-0 flex-1 space-y-3 overflow-y-auto">
          {assignments.map((assignment, index) => (
            <AssignmentCard
              key={index}
              assignment={assignment}
              index={index}
              totalAssignments={assignments.length}
              allFiles={allFiles}
              shootTasks={props.shootTasks}
              selectingFor={props.selectingFor}
              baseFolder={props.baseFolder}
              sdCardName={props.sdCardName}
              isCopying={isCopying}
              onRemove={props.onRemoveAssignment}
              onUpdate={props.onUpdateAssignment}
              onTaskSelect={props.onAssignmentTaskSelect}
              onStartFileSelect={props.onStartFileSelect}
            />
          ))}
        </div>
        {copyProgress && (
          <div data-slot="copy-progress" className="space-y-1">
            <div className="flex items-center justify-between gap-2 text-xs">
              <span className="truncate">
                {copyProgress.totalAssignments > 1 &&
                  `Atama ${copyProgress.assignmentIndex + 1}/${copyProgress.totalAssignments} · `}
                {copyProgress.fileName}
              </span>
              <span className="font-mono">{Math.round(copyProgress.percent)}%</span>
            </div>
            <Progress value={Math.min(100, copyProgress.percent)} />
          </div>
        )}
        {props.hasOverlappingRanges && (
          <p className="text-xs text-destructive">
            Atamalar arasında örtüşen dosya aralıkları var. Her dosya yalnızca bir atamaya ait olmalıdır.
          </p>
        )}
        {!isCopying && (
          <div data-slot="transfer-mode" className="grid grid-cols-2 gap-1 rounded-lg bg-muted p-1">
            {(["move", "copy"] as const).map((mode) => (
              <button
                key={mode}
                type="button"
                aria-pressed={transferMode === mode}
                className={cn(
                  "rounded-md px-3 py-1.5 text-sm font-medium text-muted-foreground",
                  transferMode === mode && "bg-background text-foreground shadow-sm",
                )}
                onClick={() => props.onTransferModeChange(mode)}
              >
                {mode === "move" ? "Taşı" : "Kopyala"}
              </button>
            ))}
          </div>
        )}
        {isCopying ? (
          <Button data-slot="cancel-copy" variant="destructive" className="w-full" disabled={props.isCancelling} onClick={props.onCancelCopy}>
            {props.isCancelling ? "İptal ediliyor..." : copy ? "Kopyalamayı İptal Et" : "Taşımayı İptal Et"}
          </Button>
        ) : (
          <Button data-slot="start-copy" className="w-full" disabled={!props.isCopyValid} onClick={props.onStartCopy}>
            {props.copyButtonText}
          </Button>
        )}
      </CardContent>
    </Card>
  );
}
