import { AudioLines, File, Image, Video } from "lucide-react";
import type { MediaKind } from "@/session/native-types";

export function MediaKindIcon({ kind }: { kind: MediaKind | string }) {
  const common = { className: "size-3.5 shrink-0", "aria-hidden": true } as const;
  switch (kind) {
    case "photo":
      return <Image {...common} data-kind="photo" className={`${common.className} text-info`} />;
    case "video":
      return <Video {...common} data-kind="video" className={`${common.className} text-purple-500 dark:text-purple-400`} />;
    case "audio":
      return <AudioLines {...common} data-kind="audio" className={`${common.className} text-orange-500 dark:text-orange-400`} />;
    default:
      return <File {...common} data-kind="other" className={`${common.className} text-muted-foreground`} />;
  }
}
