import { FolderOpen, HardDrive } from "lucide-react";
import { cn } from "@/ui/cn";
import { usePageWidth } from "@/ui/page-width";
import { AssignmentsPanel } from "./assignments-panel";
import { FileList } from "./file-list";
import { HoverPreview } from "./hover-preview";
import { MediaRootsCard } from "./media-roots-card";
import { ShootTasksCard } from "./shoot-tasks-card";
import { useMediaIngest } from "./use-media-ingest";
import { VolumeBar } from "./volume-bar";

export function MediaIngestPage() {
  const m = useMediaIngest();
  const noMedia = m.selectedVolume !== null && m.mediaRoots.length === 0 && m.allFiles.length === 0;
  // Narrow (a small window or a large zoom), the two columns stack and the page scrolls.
  const stacked = usePageWidth() < 640;
  return (
    <div data-slot="media-ingest-page" className="flex h-full min-h-0 flex-col">
      <VolumeBar
        sourceVolumes={m.sourceVolumes}
        selectedVolume={m.selectedVolume}
        currentVolume={m.currentVolume}
        customVolumeName={m.customVolumeName}
        onVolumeChange={m.handleVolumeChange}
        onCustomNameChange={m.setCustomVolumeName}
        onRefresh={m.refreshVolumes}
        onEject={m.handleEject}
        isCopying={m.isCopying}
        isEjecting={m.isEjecting}
        destinationVolume={m.destinationVolume}
        onEjectDestination={m.handleEjectDestination}
        isEjectingDestination={m.isEjectingDestination}
      />
      <div className={cn("flex min-h-0 flex-1", stacked && "flex-col overflow-y-auto")}>
        <div
          data-pane="assignments"
          className={cn("flex flex-col gap-3 p-3", stacked ? "shrink-0 border-b" : "min-h-0 w-[55%] overflow-hidden border-r")}
        >
          <ShootTasksCard
            shootTasks={m.shootTasks}
            isLoading={m.shootTasksLoading}
            selectedTaskId={m.selectedTaskId}
            onTaskClick={m.handleTaskClick}
            onRefresh={m.refreshTasks}
            onChangeStatus={m.changeTaskStatus}
          />
          <AssignmentsPanel
            assignments={m.assignments}
            allFiles={m.allFiles}
            shootTasks={m.shootTasks}
            selectingFor={m.selectingFor}
            baseFolder={m.baseFolder}
            sdCardName={m.getSDCardName()}
            hasOverlappingRanges={m.hasOverlappingRanges}
            isCopyValid={m.isCopyValid}
            copyProgress={m.copyProgress}
            isCopying={m.isCopying}
            isCancelling={m.isCancelling}
            copyButtonText={m.getCopyButtonText()}
            transferMode={m.transferMode}
            onTransferModeChange={m.setTransferMode}
            onAddAssignment={m.addAssignment}
            onRemoveAssignment={m.removeAssignment}
            onUpdateAssignment={m.updateAssignment}
            onAssignmentTaskSelect={m.handleAssignmentTaskSelect}
            onStartFileSelect={m.startFileSelect}
            onStartCopy={m.startCopy}
            onCancelCopy={m.handleCancelCopy}
          />
        </div>
        <div
          data-pane="files"
          className={cn("flex flex-col gap-3 overflow-hidden p-3", stacked ? "h-[32rem] shrink-0" : "min-h-0 w-[45%]")}
        >
          {m.selectedVolume === null ? (
            <div data-slot="media-empty" className="flex flex-1 flex-col items-center justify-center gap-3 text-center text-muted-foreground">
              <HardDrive className="size-12" aria-hidden />
              <p className="text-sm">Harici disk bağlayın veya yukarıdan bir disk seçin</p>
            </div>
          ) : noMedia ? (
            <div data-slot="media-empty" className="flex flex-1 flex-col items-center justify-center gap-2 text-center text-muted-foreground">
              <FolderOpen className="size-12" aria-hidden />
              <p className="text-sm">Bu diskte medya klasörü bulunamadı</p>
              <p className="text-xs">DCIM, M4ROOT gibi kamera klasörleri aranıyor</p>
            </div>
          ) : (
            <>
              <MediaRootsCard
                mediaRoots={m.mediaRoots}
                selectedMediaRoot={m.selectedMediaRoot}
                onSelect={m.handleMediaRootSelect}
                disabled={m.isCopying}
              />
              <FileList
                allFiles={m.allFiles}
                sessions={m.sessions}
                sessionHeaders={m.sessionHeaders}
                selectingFor={m.selectingFor}
                getFileRangeClass={m.getFileRangeClass}
                onFileClick={m.handleFileClick}
                onFileMouseEnter={m.handleFileMouseEnter}
                onFileMouseMove={m.handleFileMouseMove}
                onFileMouseLeave={m.handleFileMouseLeave}
                onSessionSelect={m.selectSession}
              />
            </>
          )}
        </div>
      </div>
      <HoverPreview preview={m.preview} />
    </div>
  );
}
