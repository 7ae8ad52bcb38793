export type ShortcutAction = "zoom-in" | "zoom-out" | "zoom-reset" | "settings" | "toggle-sidebar";

export interface KeyboardShortcut {
  key: string;
  action: ShortcutAction;
  // Whether the entry also matches with Shift held.
  shift: boolean;
}

// All with Ctrl; `key` is the keyboard event's key value.
export const keyboardShortcutTable: readonly KeyboardShortcut[] = [
  { key: "=", action: "zoom-in", shift: true },
  { key: "+", action: "zoom-in", shift: true },
  { key: "-", action: "zoom-out", shift: false },
  { key: "0", action: "zoom-reset", shift: false },
  { key: ",", action: "settings", shift: false },
  { key: "\\", action: "toggle-sidebar", shift: false },
];

type KeyState = Pick<KeyboardEvent, "key" | "ctrlKey" | "shiftKey" | "altKey" | "metaKey">;

export function shortcutFor(event: KeyState): ShortcutAction | null {
  if (!event.ctrlKey || event.altKey || event.metaKey) return null;
  const entry = keyboardShortcutTable.find((e) => e.key === event.key && (!event.shiftKey || e.shift));
  return entry?.action ?? null;
}

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 2;
const ZOOM_STEP = 0.1;

// The zoom level is the CSS zoom factor of the document's root element, 1
// when none is set. The root rather than the body: WebKit resolves rem
// lengths against the unzoomed root, so a zoomed body would scale its text
// but not the rem-sized boxes, icons and gaps around it.
export function currentZoom(): number {
  const value = Number.parseFloat(document.documentElement.style.zoom);
  return Number.isFinite(value) && value > 0 ? value : 1;
}

function setZoom(level: number): void {
  // Whole percents, so repeated steps do not drift (1.2000000000000002).
  const percent = Math.round(level * 100);
  const root = document.documentElement;
  if (percent === 100) root.style.removeProperty("zoom");
  else root.style.setProperty("zoom", String(percent / 100));
}

export function zoomIn(): void {
  setZoom(Math.min(ZOOM_MAX, currentZoom() + ZOOM_STEP));
}

export function zoomOut(): void {
  setZoom(Math.max(ZOOM_MIN, currentZoom() - ZOOM_STEP));
}

export function zoomReset(): void {
  setZoom(1);
}
