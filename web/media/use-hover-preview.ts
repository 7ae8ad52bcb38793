// The hover preview over the file list: a thumbnail after a short rest, and
// for videos a frame under the pointer and a slow playback. Answers are cached
// per path, the null ones too, so each file is asked once.
import * as React from "react";
import { nativeBridge } from "@/session/native-bridge";
import type { MediaFile } from "@/session/native-types";

export interface PreviewState {
  src: string;
  x: number;
  y: number;
}

export interface PointerPoint {
  clientX: number;
  clientY: number;
  // the row's horizontal extent, for the timestamp under the pointer
  rowLeft?: number;
  rowWidth?: number;
}

export const THUMBNAIL_DELAY_MS = 120;
export const PLAYBACK_DELAY_MS = 500;
export const FRAME_INTERVAL_MS = 80;
export const PLAYBACK_STEP_MS = 120;
export const PLAYBACK_STEP_S = 0.12;
export const THUMBNAIL_CACHE_LIMIT = 500;

type Preview = string | null;

export function previewPosition(point: { clientX: number; clientY: number }, size = { width: window.innerWidth, height: window.innerHeight }) {
  return {
    x: Math.min(point.clientX + 16, size.width - 280),
    y: Math.max(8, Math.min(point.clientY - 80, size.height - 220)),
  };
}

export interface HoverPreview {
  preview: PreviewState | null;
  onEnter: (file: MediaFile, point: PointerPoint) => void;
  onMove: (file: MediaFile, point: PointerPoint) => void;
  onLeave: () => void;
  dropCaches: () => void;
  hide: () => void;
}

export function useHoverPreview(): HoverPreview {
  const [preview, setPreview] = React.useState<PreviewState | null>(null);
  const r = React.useRef({
    thumbnails: new Map<string, Preview>(),
    durations: new Map<string, number | null>(),
    hovered: null as string | null,
    position: { x: 0, y: 0 },
    shown: false,
    hoverTimer: undefined as ReturnType<typeof setTimeout> | undefined,
    playbackTimer: undefined as ReturnType<typeof setTimeout> | undefined,
    frameTimer: undefined as ReturnType<typeof setTimeout> | undefined,
    lastFrameAt: Number.NEGATIVE_INFINITY,
    pendingFrame: null as { path: string; timestamp: number } | null,
    frameSeq: 0,
    playing: false,
    playbackPosition: 0,
  }).current;

  const show = React.useCallback(
    (src: string) => {
      r.shown = true;
      setPreview({ src, ...r.position });
    },
    [r],
  );

  const stopPlayback = React.useCallback(() => {
    r.playing = false;
    clearTimeout(r.playbackTimer);
    r.playbackTimer = undefined;
  }, [r]);

  const cancelTimers = React.useCallback(() => {
    clearTimeout(r.hoverTimer);
    clearTimeout(r.frameTimer);
    r.hoverTimer = undefined;
    r.frameTimer = undefined;
    r.pendingFrame = null;
    stopPlayback();
  }, [r, stopPlayback]);

  const sendFrameRequest = React.useCallback(
    (path: string, timestamp: number) => {
      const seq = ++r.frameSeq;
      r.lastFrameAt = Date.now();
      nativeBridge
        .generateVideoFrame(path, timestamp)
        .then((frame: Preview) => {
          if (frame && r.hovered === path && seq === r.frameSeq) show(frame);
        })
        .catch(() => {});
    },
    [r, show],
  );

  // At most one request each 80 ms; a later one replaces the scheduled one.
  const requestFrame = React.useCallback(
    (path: string, timestamp: number) => {
      const wait = r.lastFrameAt + FRAME_INTERVAL_MS - Date.now();
      if (wait <= 0 && !r.frameTimer) {
        sendFrameRequest(path, timestamp);
        return;
      }
      r.pendingFrame = { path, timestamp };
      if (r.frameTimer) return;
      r.frameTimer = setTimeout(() => {
        r.frameTimer = undefined;
        const pending = r.pendingFrame;
        r.pendingFrame = null;
        if (pending) sendFrameRequest(pending.path, pending.timestamp);
      }, Math.max(0, wait));
    },
    [r, sendFrameRequest],
  );

  const playbackStep = React.useCallback(
    (path: string) => {
      const duration = r.durations.get(path);
      if (!r.playing || r.hovered !== path || !duration) return stopPlayback();
      const next = r.playbackPosition + PLAYBACK_STEP_S;
      r.playbackPosition = next > duration ? 0 : next;
      const seq = ++r.frameSeq;
      nativeBridge
        .generateVideoFrame(path, r.playbackPosition)
        .then((frame: Preview) => {
          if (!r.playing || r.hovered !== path || seq !== r.frameSeq || !frame) return stopPlayback();
          show(frame);
          r.playbackTimer = setTimeout(() => playbackStep(path), PLAYBACK_STEP_MS);
        })
        .catch(() => stopPlayback());
    },
    [r, show, stopPlayback],
  );

  const onEnter = React.useCallback(
    (file: MediaFile, point: PointerPoint) => {
      if (file.kind === "audio") return;
      const path = file.path;
      r.hovered = path;
      r.position = previewPosition(point);
      if (r.thumbnails.size > THUMBNAIL_CACHE_LIMIT) {
        const oldest = r.thumbnails.keys().next().value;
        if (oldest !== undefined) r.thumbnails.delete(oldest);
      }
      if (file.kind === "video" && !r.durations.has(path)) {
        r.durations.set(path, null);
        nativeBridge
          .videoDuration(path)
          .then((duration: number | null) => r.durations.set(path, duration ?? null))
          .catch(() => r.durations.set(path, null));
      }
      if (!r.thumbnails.has(path)) {
        clearTimeout(r.hoverTimer);
        r.hoverTimer = setTimeout(() => {
          r.hoverTimer = undefined;
          nativeBridge
            .generateThumbnail(path, 256)
            .then((thumbnail: Preview) => {
              r.thumbnails.set(path, thumbnail ?? null);
              if (thumbnail && r.hovered === path) show(thumbnail);
            })
            .catch(() => r.thumbnails.set(path, null));
        }, THUMBNAIL_DELAY_MS);
        return;
      }
      const cached = r.thumbnails.get(path);
      if (cached) show(cached);
    },
    [r, show],
  );

  const onMove = React.useCallback(
    (file: MediaFile, point: PointerPoint) => {
      r.position = previewPosition(point);
      if (r.shown) setPreview((current) => (current ? { ...current, ...r.position } : current));
      const duration = r.durations.get(file.path);
      if (file.kind !== "video" || !duration || r.hovered !== file.path) return;
      const width = point.rowWidth ?? 0;
      const fraction = width > 0 ? Math.min(1, Math.max(0, (point.clientX - (point.rowLeft ?? 0)) / width)) : 0;
      const timestamp = duration * fraction;
      stopPlayback();
      r.playbackTimer = setTimeout(() => {
        r.playing = true;
        r.playbackPosition = timestamp;
        playbackStep(file.path);
      }, PLAYBACK_DELAY_MS);
      requestFrame(file.path, timestamp);
    },
    [r, stopPlayback, playbackStep, requestFrame],
  );

  const hide = React.useCallback(() => {
    r.shown = false;
    setPreview(null);
  }, [r]);

  const onLeave = React.useCallback(() => {
    r.hovered = null;
    cancelTimers();
    hide();
  }, [r, cancelTimers, hide]);

  const dropCaches = React.useCallback(() => {
    r.thumbnails.clear();
    r.durations.clear();
  }, [r]);

  React.useEffect(() => () => cancelTimers(), [cancelTimers]);

  return { preview, onEnter, onMove, onLeave, dropCaches, hide };
}
