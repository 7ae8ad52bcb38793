// Update checks of the main window: the server's policy says whether a newer
// client exists and whether the running one is still allowed; the package
// itself comes from the native updater, which checks its signature.
import * as React from "react";
import * as Sentry from "@sentry/react";
import type { UpdatePolicy } from "@/contract/app-update";
import { toast } from "@/ui/toaster";
import { getAppVersion, onUpgradeRequired, platformFromUserAgent, rpcClient } from "@/session/rpc";
import { APP_TARGET } from "@/session/flavour";
import { isWindows } from "../bridge/platform";
import { checkForUpdate, restartApp, type DownloadEvent, type UpdateHandle } from "./updater";

export const SKIPPED_VERSION_KEY = "mirvane.skipped-version";
export const UPDATE_TOAST_ID = "app-update-available";

export const FIRST_CHECK_DELAY_MS = 30_000;
export const CHECK_INTERVAL_MS = 21_600_000;
export const FOCUS_RECHECK_AFTER_MS = 14_400_000;

export type { UpdatePolicy };

export interface UpdateDecision {
  current: string;
  policy: UpdatePolicy | null;
  needsUpdate: boolean;
  force: boolean;
}

export interface UpdateCheckState {
  status: "idle" | "force";
  decision: UpdateDecision | null;
}

// Only the first three parts count; a part that is not a number counts as 0.
export function compareVersions(a: string, b: string): 1 | -1 | 0 {
  const parts = (text: string) => text.split(".").map((part) => {
    const value = Number(part);
    return Number.isFinite(value) && part.trim() !== "" ? value : 0;
  });
  const left = parts(a);
  const right = parts(b);
  for (let i = 0; i < 3; i++) {
    const x = left[i] ?? 0;
    const y = right[i] ?? 0;
    if (x !== y) return x > y ? 1 : -1;
  }
  return 0;
}

export function decideUpdate(current: string, policy: UpdatePolicy | null): UpdateDecision {
  if (!policy) return { current, policy: null, needsUpdate: false, force: false };
  const needsUpdate = compareVersions(current, policy.version) < 0;
  const force = needsUpdate && policy.forceUpdate && compareVersions(current, policy.minVersion) < 0;
  return { current, policy, needsUpdate, force };
}

export async function checkUpdatePolicy(): Promise<UpdateDecision> {
  const current = await getAppVersion();
  let policy: UpdatePolicy | null = null;
  try {
    const userAgent = typeof navigator === "undefined" ? "" : navigator.userAgent;
    const answer = await rpcClient.appUpdate.check({ platform: platformFromUserAgent(userAgent), target: APP_TARGET });
    // An answer of another shape counts as no answer. The schema (and the
    // validation library with it) loads with the first answer, not at start-up.
    const { updatePolicySchema } = await import("@/contract/app-update");
    const parsed = updatePolicySchema.safeParse(answer);
    policy = parsed.success ? parsed.data : null;
  } catch {
    policy = null;
  }
  return decideUpdate(current, policy);
}

// ---- the skipped version -------------------------------------------------------

export function readSkippedVersion(): string | null {
  try {
    return window.localStorage.getItem(SKIPPED_VERSION_KEY);
  } catch {
    return null;
  }
}

export function writeSkippedVersion(version: string): void {
  try {
    window.localStorage.setItem(SKIPPED_VERSION_KEY, version);
  } catch {
    // A full or unavailable store only means the offer comes back.
  }
}

// ---- package and install -------------------------------------------------------

export function errorMessage(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export async function fetchUpdatePackage(): Promise<UpdateHandle | null> {
  try {
    return await checkForUpdate();
  } catch (error) {
    Sentry.captureException(error, { tags: { context: "app-update:fetchBinary" } });
    return null;
  }
}

// Percent of the download: null while the size is unknown, 100 at the end.
export function progressTracker(onPercent: (percent: number | null) => void) {
  let total = 0;
  let received = 0;
  return (event: DownloadEvent) => {
    switch (event.event) {
      case "Started":
        total = event.data.contentLength ?? 0;
        received = 0;
        onPercent(total > 0 ? 0 : null);
        break;
      case "Progress":
        received += event.data.chunkLength;
        onPercent(total > 0 ? Math.min(100, Math.round((received / total) * 100)) : null);
        break;
      case "Finished":
        onPercent(100);
        break;
    }
  };
}

export function progressText(percent: number | null): string {
  if (percent === null) return "İndiriliyor...";
  if (percent < 100) return `İndiriliyor %${percent}`;
  return "Kuruluyor...";
}

export async function installUpdate(update: UpdateHandle, onProgress: (percent: number | null) => void): Promise<void> {
  await update.downloadAndInstall(progressTracker(onProgress));
  // On Windows the installer itself ends and replaces the running program.
  if (!isWindows) await restartApp();
}

// ---- the offer -----------------------------------------------------------------

// Keeps the offer's buttons and dismiss handler off the toasts that replace it.
const replacing = { action: undefined, cancel: undefined, onDismiss: undefined, description: undefined };

export async function installOfferedUpdate(version: string): Promise<void> {
  toast.loading("Güncelleme hazırlanıyor...", { ...replacing, id: UPDATE_TOAST_ID, duration: Infinity });
  try {
    const update = await fetchUpdatePackage();
    if (!update) throw new Error("Güncelleme paketine ulaşılamadı");
    await installUpdate(update, (percent) =>
      toast.loading(progressText(percent), { ...replacing, id: UPDATE_TOAST_ID, duration: Infinity }),
    );
    toast.success("Güncelleme kuruldu, yeniden başlatılıyor...", { ...replacing, id: UPDATE_TOAST_ID, duration: 4000 });
  } catch (error) {
    toast.error(`v${version} güncellemesi başarısız`, {
      ...replacing,
      id: UPDATE_TOAST_ID,
      description: errorMessage(error),
      duration: 10_000,
    });
  }
}

export function offerUpdate(decision: UpdateDecision, sessionVersions: Set<string>): void {
  const policy = decision.policy;
  if (!policy) return;
  const { version } = policy;
  toast.info(`v${version} mevcut`, {
    id: UPDATE_TOAST_ID,
    description: policy.releaseNotes || "Yeni bir güncelleme yayımlandı",
    duration: Infinity,
    action: { label: "Güncelle", onClick: () => void installOfferedUpdate(version) },
    cancel: {
      label: "Atla",
      onClick: () => {
        writeSkippedVersion(version);
        sessionVersions.add(version);
      },
    },
    onDismiss: () => {
      sessionVersions.add(version);
    },
  });
}

// ---- the schedule --------------------------------------------------------------

export interface UpdateCheckDeps {
  check: () => Promise<UpdateDecision>;
  offer: (decision: UpdateDecision, sessionVersions: Set<string>) => void;
  now: () => number;
}

const defaultDeps: UpdateCheckDeps = { check: checkUpdatePolicy, offer: offerUpdate, now: () => Date.now() };

export function useUpdateCheck(deps: UpdateCheckDeps = defaultDeps): UpdateCheckState {
  const [state, setState] = React.useState<UpdateCheckState>({ status: "idle", decision: null });
  const depsRef = React.useRef(deps);
  depsRef.current = deps;

  React.useEffect(() => {
    let stopped = false;
    let running = false;
    let forced = false;
    let lastCompleted = 0;
    const sessionVersions = new Set<string>();

    const runCheck = async () => {
      if (stopped || running) return;
      running = true;
      try {
        const decision = await depsRef.current.check();
        lastCompleted = depsRef.current.now();
        if (stopped) return;
        if (decision.force) {
          forced = true;
          setState({ status: "force", decision });
          return;
        }
        if (forced) {
          forced = false;
          setState({ status: "idle", decision: null });
        }
        if (!decision.policy || !decision.needsUpdate) return;
        const { version } = decision.policy;
        if (sessionVersions.has(version) || readSkippedVersion() === version) return;
        depsRef.current.offer(decision, sessionVersions);
      } catch (error) {
        Sentry.captureException(error, { tags: { context: "app-update:runCheck" } });
      } finally {
        running = false;
      }
    };

    const first = setTimeout(() => void runCheck(), FIRST_CHECK_DELAY_MS);
    const every = setInterval(() => void runCheck(), CHECK_INTERVAL_MS);
    const onFocus = () => {
      if (depsRef.current.now() - lastCompleted > FOCUS_RECHECK_AFTER_MS) void runCheck();
    };
    window.addEventListener("focus", onFocus);
    const stopUpgradeWatch = onUpgradeRequired(() => void runCheck());
    return () => {
      stopped = true;
      clearTimeout(first);
      clearInterval(every);
      window.removeEventListener("focus", onFocus);
      stopUpgradeWatch();
    };
  }, []);

  return state;
}
