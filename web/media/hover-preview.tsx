import type { PreviewState } from "./use-hover-preview";

export function HoverPreview({ preview }: { preview: PreviewState | null }) {
  if (!preview) return null;
  return (
    <div
      data-slot="hover-preview"
      className="pointer-events-none fixed z-50 w-64 overflow-hidden rounded-lg border bg-popover shadow-lg"
      style={{ left: preview.x, top: preview.y }}
    >
      <img src={preview.src} alt="" className="block max-h-[200px] w-full object-contain" />
    </div>
  );
}
