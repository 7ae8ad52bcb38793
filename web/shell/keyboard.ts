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

// The zoom level scales the root element's font size and with it the whole
// interface, whose sizes are all given in rem. (The body's CSS zoom scales only
// the text in WebKitGTK and makes the frame overflow the window in Chromium.)
// The level itself is kept on the root element as data-zoom.
export function currentZoom(): number {
  const value = Number.parseFloat(document.documentElement.dataset.zoom ?? "");
  return Number.isFinite(value) && value > 0 ? value : 1;
}

// WebKit draws no font below 9px; a root font under that is clamped, and the
// rem sizes then lag behind, so the smallest levels share that floor.
const SMALLEST_ROOT_PERCENT = 56.25;

function setZoom(level: number): void {
  // Whole percents, so repeated steps do not drift (1.2000000000000002).
  const percent = Math.round(level * 100);
  const root = document.documentElement;
  if (percent === 100) {
    root.style.removeProperty("font-size");
    delete root.dataset.zoom;
  } else {
    root.style.setProperty("font-size", `${Math.max(percent, SMALLEST_ROOT_PERCENT)}%`);
    root.dataset.zoom = String(percent / 100);
  }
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
