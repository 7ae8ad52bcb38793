// File covers of the task detail: the attachment's thumbnail, a spinner while
// the server still makes it, or an icon of the file's kind.
import { FileText, Image as ImageIcon, Loader2, Video } from "lucide-react";
import type { TaskDetail } from "@/tasks";
import { cn } from "@/ui";

export type TaskAttachment = TaskDetail["attachments"][number];

export function attachmentThumbnail(attachment: Pick<TaskAttachment, "variants" | "type">): string | null {
  const variants = attachment.variants ?? {};
  return variants.customThumbnail || variants.thumbnail || (attachment.type === "image" ? variants.preview || null : null);
}

export type AttachmentCover = { state: "available"; url: string } | { state: "processing" } | { state: "unavailable" };

export function attachmentCover(attachment: Pick<TaskAttachment, "variants" | "type" | "processingStatus">): AttachmentCover {
  const url = attachmentThumbnail(attachment);
  if (url) return { state: "available", url };
  if (attachment.processingStatus === "pending" || attachment.processingStatus === "processing") return { state: "processing" };
  return { state: "unavailable" };
}

export function MediaTypeIcon({ type, className }: { type: string | null; className?: string }) {
  const Icon = type === "image" ? ImageIcon : type === "video" ? Video : FileText;
  return <Icon data-slot="media-type-icon" data-type={type ?? "document"} className={cn("size-5 text-muted-foreground", className)} aria-hidden />;
}

export function MediaCover({ attachment, className }: { attachment: TaskAttachment; className?: string }) {
  const cover = attachmentCover(attachment);
  const blur = cover.state === "available" && attachment.blurDataUrl ? attachment.blurDataUrl : null;
  return (
    <div
      data-slot="media-cover"
      data-state={cover.state}
      className={cn("relative flex size-12 shrink-0 items-center justify-center overflow-hidden rounded-md bg-muted bg-cover bg-center", className)}
      style={blur ? { backgroundImage: `url(${JSON.stringify(blur)})` } : undefined}
    >
      {cover.state === "available" && <img src={cover.url} alt="" loading="lazy" className="size-full object-cover" />}
      {cover.state === "processing" && <Loader2 className="size-5 animate-spin text-muted-foreground" aria-label="İşleniyor" />}
      {cover.state === "unavailable" && <MediaTypeIcon type={attachment.type} />}
    </div>
  );
}
