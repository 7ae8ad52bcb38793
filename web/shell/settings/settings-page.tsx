import * as React from "react";
import { ExternalLink } from "lucide-react";
import { cn } from "@/ui/cn";
import { Avatar, AvatarFallback, AvatarImage, initials } from "@/ui/avatar";
import { Badge } from "@/ui/badge";
import { Button } from "@/ui/button";
import { Card } from "@/ui/card";
import { Label } from "@/ui/label";
import { PageHeader } from "@/ui/page-header";
import { Separator } from "@/ui/separator";
import { Switch } from "@/ui/switch";
import { productDisplayName } from "@/ui/brand";
import { toast } from "@/ui/toaster";
import { useAuth } from "@/session/use-auth";
import { buildFlavour, flavourBadgeLabels, type BuildFlavour } from "@/session/flavour";
import { nativeBridge } from "@/session/native-bridge";
import type { ShortcutState, ShortcutStatus } from "@/session/native-types";
import { dialog, getVersion } from "../bridge/ipc";
import { currentPlatform, type Platform } from "../bridge/platform";

// How a shortcut such as "CmdOrCtrl+Shift+A" is written for the user on this platform.
export function formatAccelerator(accelerator: string, platform: Platform = currentPlatform): string {
  const pieces = accelerator.split("+");
  const key = pieces[pieces.length - 1] ?? "";
  const held = new Set<"command" | "control" | "alt" | "shift">();
  for (const name of pieces.slice(0, -1).map((p) => p.toLowerCase())) {
    if (name === "cmdorctrl" || name === "commandorcontrol") held.add("command");
    else if (name === "ctrl" || name === "control") held.add("control");
    else if (name === "alt" || name === "option") held.add("alt");
    else if (name === "shift") held.add("shift");
  }
  if (platform === "macos") {
    return (
      (held.has("control") ? "⌃" : "") +
      (held.has("alt") ? "⌥" : "") +
      (held.has("shift") ? "⇧" : "") +
      (held.has("command") ? "⌘" : "") +
      key
    );
  }
  const parts: string[] = [];
  if (held.has("command") || held.has("control")) parts.push("Ctrl");
  if (held.has("alt")) parts.push("Alt");
  if (held.has("shift")) parts.push("Shift");
  return [...parts, key].join("+");
}

// First path segments of the web application itself; the public site never localises them.
export const appPathRoots = [
  "api", "contract", "dashboard", "otp", "partner", "portal", "review", "task", "verify-email-change",
  "forgot-password", "login", "oauth", "reset-password", "select-role", "consent", "pay", "quick-pay",
  "quote", "r", "directory",
];

export const siteLocales = ["tr", "en"] as const;
export type SiteLocale = (typeof siteLocales)[number];

export const sitePathTranslations: Readonly<Record<string, Partial<Record<SiteLocale, string>>>> = {
  "/about": { tr: "/hakkimizda" },
  "/contact": { tr: "/iletisim" },
  "/cookie-policy": { tr: "/cerez-politikasi" },
  "/data-deletion": { tr: "/veri-silme" },
  "/distance-sales-agreement": { tr: "/mesafeli-satis-sozlesmesi" },
  "/influencers": { tr: "/influencerlar" },
  "/join": { tr: "/basvuru" },
  "/join/career": { tr: "/basvuru/kariyer" },
  "/join/customer": { tr: "/basvuru/musteri" },
  "/join/partner": { tr: "/basvuru/is-ortagi" },
  "/join/success": { tr: "/basvuru/tesekkurler" },
  "/pre-information-form": { tr: "/on-bilgilendirme-formu" },
  "/pricing": { tr: "/fiyatlar" },
  "/privacy-policy": { tr: "/gizlilik-politikasi" },
  "/references": { tr: "/referanslar" },
  "/refund-and-cancellation": { tr: "/iade-ve-iptal" },
  "/services": { tr: "/hizmetler" },
  "/showcase": { tr: "/vitrin" },
  "/terms-of-service": { tr: "/kullanim-kosullari" },
  "/web-design": { tr: "/web-tasarim" },
};

export function localizeSitePath(path: string, locale: SiteLocale): string {
  const firstSegment = path.split(/[?#]/)[0].split("/")[1] ?? "";
  if (appPathRoots.includes(firstSegment)) return path;

  let localized = path;
  let longest = "";
  for (const [canonical, forms] of Object.entries(sitePathTranslations)) {
    const form = forms[locale];
    if (form === undefined || canonical.length <= longest.length) continue;
    const next = path.charAt(canonical.length);
    // the canonical path must end where the path's segment does
    if (path.startsWith(canonical) && (next === "" || next === "/" || next === "?" || next === "#")) {
      longest = canonical;
      localized = form + path.slice(canonical.length);
    }
  }

  if (localized === "/" || localized.startsWith("/?") || localized.startsWith("/#")) {
    return `/${locale}${localized.slice(1)}`;
  }
  return `/${locale}${localized}`;
}

export const flavourLabels: Record<BuildFlavour, { label: string; className: string }> = {
  release: { label: "Üretim", className: "" },
  "dev-local": { label: "Geliştirme", className: "border-warning/40 text-warning" },
  "dev-production": { label: "Canlı — geliştirme derlemesi", className: "border-destructive/40 text-destructive" },
};

export const shortcutStateTexts: Record<ShortcutState, string> = {
  active: "Hangi uygulamada olursanız olun ana pencereyi öne getirir",
  unsupported: "Wayland oturumunda genel klavye kısayolları desteklenmiyor",
  unavailable: "Kısayol bu oturumda kaydedilemedi",
};

const shortcutStateBadges: Partial<Record<ShortcutState, string>> = {
  unsupported: "Desteklenmiyor",
  unavailable: "Kullanılamıyor",
};

// The native side rejects with a plain message text, which is not an error object.
function failureDescription(error: unknown): string {
  return error instanceof Error ? error.message : "Bilinmeyen hata";
}

export function SettingsSection({
  title,
  children,
  className,
  ...props
}: Omit<React.ComponentProps<"section">, "title"> & { title: string }) {
  return (
    <section data-slot="settings-section" aria-label={title} className={cn("space-y-2", className)} {...props}>
      <h2 className="px-1 text-sm font-medium tracking-wider text-muted-foreground uppercase">{title}</h2>
      <Card className="gap-0 py-0">
        {React.Children.toArray(children)
          .filter(Boolean)
          .map((child, i) => (
            <React.Fragment key={i}>
              {i > 0 && <Separator />}
              {child}
            </React.Fragment>
          ))}
      </Card>
    </section>
  );
}

export function SettingsRow({
  label,
  description,
  control,
  htmlFor,
  className,
  ...props
}: Omit<React.ComponentProps<"div">, "children"> & {
  label: React.ReactNode;
  description?: React.ReactNode;
  control?: React.ReactNode;
  htmlFor?: string;
}) {
  return (
    // The control drops under the text when the two do not fit side by side (a
    // narrow page at a large zoom), instead of squeezing the text to a sliver.
    <div data-slot="settings-row" className={cn("flex flex-wrap items-center justify-between gap-x-4 gap-y-2 px-4 py-3.5", className)} {...props}>
      <div className="min-w-0 grow basis-48 space-y-1">
        {htmlFor ? (
          <Label htmlFor={htmlFor} className="text-sm font-medium">
            {label}
          </Label>
        ) : (
          <p className="text-sm font-medium">{label}</p>
        )}
        {description != null && <p className="text-xs break-words text-muted-foreground">{description}</p>}
      </div>
      {control != null && <div className="flex shrink-0 items-center gap-2">{control}</div>}
    </div>
  );
}

// The card clips what overflows it, so the focus ring is drawn inside the row.
function LinkRow({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      data-slot="settings-link-row"
      onClick={onClick}
      className="flex w-full items-center justify-between gap-4 px-4 py-3.5 text-left text-sm font-medium outline-none transition-colors hover:bg-muted/50 focus-visible:ring-[3px] focus-visible:ring-ring/50 focus-visible:ring-inset"
    >
      <span>{label}</span>
      <ExternalLink className="size-3.5 text-muted-foreground" aria-hidden />
    </button>
  );
}

export function SettingsPage() {
  const { settings, apiUrl, updateSettings } = useAuth();
  const [version, setVersion] = React.useState<string | null>(null);
  const [shortcut, setShortcut] = React.useState<ShortcutStatus | null>(null);

  React.useEffect(() => {
    let live = true;
    getVersion()
      .then((v) => live && setVersion(v))
      .catch(() => {});
    nativeBridge
      .globalShortcutStatus()
      .then((s) => live && setShortcut(s))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  const flavour = buildFlavour(apiUrl);
  const server = flavourLabels[flavour];
  const shortLabel = flavour === "release" ? undefined : flavourBadgeLabels[flavour];
  const userName = settings.user_name || "Kullanıcı";

  const chooseBaseFolder = async () => {
    try {
      const path = await dialog.open({ title: "Ana Klasör Seçin", directory: true });
      if (path === null || path === undefined) return;
      await updateSettings({ base_folder: path });
      toast.success("Ana klasör ayarlandı");
    } catch (error) {
      toast.error("Klasör seçilemedi", { description: failureDescription(error) });
    }
  };

  const saveSwitch = async (partial: { verify_source: boolean } | { auto_start: boolean }, done: string) => {
    try {
      await updateSettings(partial);
      toast.success(done);
    } catch (error) {
      toast.error("Ayar kaydedilemedi", { description: failureDescription(error) });
    }
  };

  const openSitePage = (canonical: string) => {
    // A failure to open the browser is left to the global error reporting.
    void nativeBridge.openUrlInBrowser(apiUrl + localizeSitePath(canonical, "tr"));
  };

  return (
    <div data-slot="settings-page" className="mx-auto w-full max-w-2xl space-y-8 p-6">
      <PageHeader title="Ayarlar" description="Uygulama yapılandırmasını yönetin" />

      <SettingsSection title="Hesap">
        <div data-slot="settings-account" className="flex items-center gap-3 px-4 py-3.5">
          <Avatar className="size-12">
            {settings.user_image && <AvatarImage src={settings.user_image} alt="" />}
            <AvatarFallback>{initials(userName)}</AvatarFallback>
          </Avatar>
          <div className="min-w-0">
            <p className="truncate text-sm font-medium">{userName}</p>
            <p className="truncate text-xs text-muted-foreground">{settings.user_email || "—"}</p>
          </div>
        </div>
        <SettingsRow
          label="Sunucu"
          description={apiUrl}
          control={
            <Badge variant="outline" data-flavour={flavour} className={server.className}>
              {server.label}
            </Badge>
          }
        />
      </SettingsSection>

      <SettingsSection title="Medya Aktarımı">
        <SettingsRow
          label="Ana Klasör"
          description={settings.base_folder || "Henüz seçilmedi — aktarım için gerekli"}
          control={
            <Button variant="outline" size="sm" onClick={() => void chooseBaseFolder()}>
              Değiştir
            </Button>
          }
        />
        <SettingsRow
          label="Çift Doğrulama"
          htmlFor="verify-source"
          description="Kaynağı bağımsız ikinci kez okuyup kopyayla karşılaştır — en yüksek bütünlük, aktarım ~2× yavaşlar"
          control={
            <Switch
              id="verify-source"
              checked={settings.verify_source}
              onCheckedChange={(on) =>
                void saveSwitch({ verify_source: on }, on ? "Çift doğrulama açıldı" : "Çift doğrulama kapatıldı")
              }
            />
          }
        />
      </SettingsSection>

      <SettingsSection title="Uygulama">
        <SettingsRow
          label="Otomatik Başlat"
          htmlFor="auto-start"
          description={`Bilgisayar açıldığında ${productDisplayName} uygulamasını başlat`}
          control={
            <Switch
              id="auto-start"
              checked={settings.auto_start}
              onCheckedChange={(on) =>
                void saveSwitch(
                  { auto_start: on },
                  on ? "Otomatik başlatma etkinleştirildi" : "Otomatik başlatma devre dışı bırakıldı",
                )
              }
            />
          }
        />
        {shortcut && (
          <SettingsRow
            label="Uygulamayı Öne Getir"
            description={shortcutStateTexts[shortcut.state]}
            control={
              shortcut.state === "active" ? (
                <kbd className="rounded border bg-muted px-1.5 py-0.5 font-mono text-xs">
                  {formatAccelerator(shortcut.accelerator)}
                </kbd>
              ) : (
                <Badge variant="outline" className="text-muted-foreground">
                  {shortcutStateBadges[shortcut.state] ?? shortcutStateBadges.unavailable}
                </Badge>
              )
            }
          />
        )}
        <SettingsRow
          label="Sürüm"
          control={
            <>
              <span data-slot="settings-version" className="font-mono text-xs text-muted-foreground">
                {version ? `v${version}` : "—"}
              </span>
              {shortLabel && (
                <Badge variant="outline" data-flavour={flavour} className={server.className}>
                  {shortLabel}
                </Badge>
              )}
            </>
          }
        />
      </SettingsSection>

      <SettingsSection title="Yasal">
        <LinkRow label="Gizlilik Politikası" onClick={() => openSitePage("/privacy-policy")} />
        <LinkRow label="Kullanım Koşulları" onClick={() => openSitePage("/terms-of-service")} />
      </SettingsSection>
    </div>
  );
}
