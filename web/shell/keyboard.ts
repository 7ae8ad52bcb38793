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
export function currentZoom(): number {
  const match = /^(\d+(?:\.\d+)?)%$/.exec(document.documentElement.style.getPropertyValue("font-size"));
  const value = match ? Number(match[1]) / 100 : 1;
  return Number.isFinite(value) && value > 0 ? value : 1;
}

function setZoom(level: number): void {
  // Whole percents, so repeated steps do not drift (1.2000000000000002).
  const percent = Math.round(level * 100);
  const root = document.documentElement.style;
  if (percent === 100) root.removeProperty("font-size");
  else root.setProperty("font-size", `${percent}%`);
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
