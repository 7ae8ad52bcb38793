import * as React from "react";
import {
  Bell,
  BookOpen,
  Clock,
  Cloud,
  CloudFog,
  CloudHail,
  CloudLightning,
  CloudRain,
  CloudSnow,
  CloudSun,
  FileText,
  Gauge,
  HardDrive,
  Laptop,
  ListChecks,
  LogOut,
  MessageCircle,
  MessageSquare,
  Moon,
  Settings,
  Sparkles,
  Sun,
  type LucideIcon,
} from "lucide-react";
import { cn } from "@/ui/cn";
import { ProductLockup } from "@/ui/brand";
import { Avatar, AvatarFallback, AvatarImage, initials } from "@/ui/avatar";
import { CountBadge, type CountBadgeTone } from "@/ui/count-badge";
import { PageWidthProvider, useWidthStep } from "@/ui/page-width";
import { Separator } from "@/ui/separator";
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from "@/ui/tooltip";
import { useAuth } from "@/session/use-auth";
import { buildFlavour, flavourBadgeLabels, type BuildFlavour } from "@/session/flavour";
import { listen } from "../bridge/ipc";
import { MenuEvents } from "../bridge/events";
import { currentPlatform } from "../bridge/platform";
import { useTheme, type Theme } from "./theme";

export interface SidebarWeather {
  temperature: number;
  iconName: string;
}

export interface SidebarProps {
  children?: React.ReactNode;
  currentPage: string;
  onNavigate: (page: string) => void;
  // The pointer or the focus reached a page's entry: a click may follow.
  onIntent?: (page: string) => void;
  version: string;
  unreadCount: number;
  waUnreadCount: number;
  weather?: SidebarWeather | null;
  // The feedback dialog's entry; it decides itself how to look collapsed and expanded.
  renderFeedback?: (expanded: boolean) => React.ReactNode;
}

interface SidebarPage {
  page: string;
  label: string;
  icon: LucideIcon;
  ownerOnly?: boolean;
}

export const sidebarPages: readonly SidebarPage[] = [
  { page: "dashboard", label: "Kontrol Paneli", icon: Gauge },
  { page: "tasks", label: "Görevler", icon: ListChecks },
  { page: "work-hours", label: "Çalışma Saatlerim", icon: Clock },
  { page: "media", label: "Medya Aktarımı", icon: HardDrive },
  { page: "knowledge-base", label: "Bilgi Bankası", icon: BookOpen },
  { page: "briefings", label: "Brifingler", icon: FileText, ownerOnly: true },
  { page: "settings", label: "Ayarlar", icon: Settings },
];

export const themeLabels: Record<Theme, string> = { system: "Sistem", light: "Aydınlık", dark: "Karanlık" };
const nextTheme: Record<Theme, Theme> = { light: "dark", dark: "system", system: "light" };
const themeIcons: Record<Theme, LucideIcon> = { dark: Moon, light: Sun, system: Laptop };

const weatherIcons: Record<string, LucideIcon> = {
  sun: Sun,
  cloud: Cloud,
  "cloud-sun": CloudSun,
  "cloud-rain": CloudRain,
  "cloud-snow": CloudSnow,
  "cloud-lightning": CloudLightning,
  "cloud-fog": CloudFog,
  "cloud-hail": CloudHail,
};

function weatherIcon(name: string): LucideIcon {
  return Object.prototype.hasOwnProperty.call(weatherIcons, name) ? weatherIcons[name] : Cloud;
}

// "Bildirimler (3)" beside the icon, "Bildirimler (3 yeni)" in the collapsed tooltip.
export function countLabel(name: string, count: number, collapsed: boolean): string {
  if (!(count > 0)) return name;
  return collapsed ? `${name} (${count} yeni)` : `${name} (${count})`;
}

const flavourBadgeClasses: Partial<Record<BuildFlavour, string>> = {
  "dev-production": "bg-destructive text-white dark:bg-destructive/60",
  "dev-local": "bg-warning text-warning-foreground",
};
const flavourDotClasses: Partial<Record<BuildFlavour, string>> = {
  "dev-production": "bg-destructive",
  "dev-local": "bg-warning",
};

// Always the same element tree, so widening the column under the pointer does
// not remount the button that is about to be clicked.
function EntryTooltip({ expanded, label, children }: { expanded: boolean; label: string; children: React.ReactElement }) {
  const [open, setOpen] = React.useState(false);
  return (
    <Tooltip open={open && !expanded} onOpenChange={setOpen}>
      <TooltipTrigger asChild>{children}</TooltipTrigger>
      <TooltipContent side="right" sideOffset={8}>
        {label}
      </TooltipContent>
    </Tooltip>
  );
}

function EntryLabel({ expanded, children }: { expanded: boolean; children: React.ReactNode }) {
  return (
    <span
      data-slot="sidebar-entry-label"
      className={cn(
        "truncate transition-opacity duration-200",
        expanded ? "opacity-100" : "w-0 opacity-0",
      )}
    >
      {children}
    </span>
  );
}

export function NavEntry({
  expanded,
  active = false,
  icon: Icon,
  label,
  tooltip = label,
  badge,
  onClick,
  ...props
}: Omit<React.ComponentProps<"button">, "children"> & {
  expanded: boolean;
  active?: boolean;
  icon: LucideIcon;
  label: string;
  tooltip?: string;
  badge?: { count: number; tone: CountBadgeTone };
}) {
  return (
    <EntryTooltip expanded={expanded} label={tooltip}>
      <button
        type="button"
        data-slot="sidebar-entry"
        data-active={active || undefined}
        aria-current={active ? "page" : undefined}
        // Collapsed, the visible text is the tooltip's; the hidden short label
        // and the badge's digit must not make up the name.
        aria-label={expanded ? label : tooltip}
        onClick={onClick}
        // The narrow gap and right padding leave the 12rem column room for
        // "Çalışma Saatlerim" in WebKitGTK's fonts.
        className={cn(
          "relative flex h-8 w-full shrink-0 items-center gap-2 overflow-hidden rounded-md pr-2 pl-3 text-sm font-medium whitespace-nowrap outline-none transition-colors focus-visible:ring-[3px] focus-visible:ring-ring/50",
          // The accent alone barely differs from the column; the bar marks the current page.
          active
            ? "bg-accent text-accent-foreground before:absolute before:inset-y-1.5 before:left-0 before:w-0.75 before:rounded-full before:bg-sidebar-foreground"
            : "text-sidebar-foreground/70 hover:bg-accent hover:text-accent-foreground",
        )}
        {...props}
      >
        <span className="relative flex shrink-0">
          <Icon className="size-4" aria-hidden />
          {badge && <CountBadge count={badge.count} tone={badge.tone} size="sm" anchored aria-hidden />}
        </span>
        <EntryLabel expanded={expanded}>{label}</EntryLabel>
      </button>
    </EntryTooltip>
  );
}

export function Sidebar({
  children,
  currentPage,
  onNavigate,
  onIntent,
  version,
  unreadCount,
  waUnreadCount,
  weather,
  renderFeedback,
}: SidebarProps) {
  const { settings, apiUrl, logout, isOwner } = useAuth();
  const { theme, setTheme } = useTheme();
  const [expanded, setExpanded] = React.useState(false);
  const [pageArea, setPageArea] = React.useState<HTMLElement | null>(null);
  const pageWidth = useWidthStep(pageArea);

  React.useEffect(() => {
    let stop: (() => void) | undefined;
    let gone = false;
    listen(MenuEvents.TOGGLE_SIDEBAR, () => setExpanded((value) => !value))
      .then((unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      })
      .catch(() => {});
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  const platform = currentPlatform;
  const flavour = buildFlavour(apiUrl);
  const flavourLabel = flavour === "release" ? undefined : flavourBadgeLabels[flavour];
  const userName = settings.user_name || "Kullanıcı";
  const ThemeIcon = themeIcons[theme];
  const themeText = `Tema: ${themeLabels[theme]}`;
  const pages = sidebarPages.filter((entry) => !entry.ownerOnly || isOwner);

  const meta = version ? (
    <>
      <span>v{version}</span>
      {flavourLabel && (
        <span
          data-slot="sidebar-flavour-badge"
          className={cn("rounded px-1 text-[0.625rem] leading-4 font-semibold", flavourBadgeClasses[flavour])}
        >
          {flavourLabel}
        </span>
      )}
    </>
  ) : null;

  const entry = (page: string) => ({
    active: currentPage === page,
    onClick: () => onNavigate(page),
    onPointerEnter: () => onIntent?.(page),
    onFocus: () => onIntent?.(page),
  });

  return (
    <TooltipProvider delayDuration={0}>
      <div data-slot="sidebar-frame" className="flex h-full flex-col overflow-hidden">
        {platform === "macos" && <div data-drag-region className="h-7 w-full shrink-0" />}
        <div className="flex min-h-0 flex-1">
          <nav
            data-slot="sidebar"
            data-expanded={expanded}
            aria-label="Ana gezinme"
            onPointerEnter={() => setExpanded(true)}
            onPointerLeave={() => setExpanded(false)}
            className={cn(
              "flex shrink-0 flex-col overflow-hidden text-sidebar-foreground transition-[width] duration-200 ease-in-out",
              platform === "linux" ? "bg-sidebar" : "bg-transparent",
              expanded ? "w-48" : "w-14",
            )}
          >
            <div className="flex h-14 shrink-0 items-center px-3">
              <div className="relative min-w-0">
                <div className={cn("overflow-hidden", expanded ? "w-full" : "w-8")}>
                  <ProductLockup size="sm" meta={meta} />
                </div>
                {!expanded && flavourLabel && (
                  <span
                    data-slot="sidebar-flavour-dot"
                    aria-hidden
                    className={cn("absolute -top-0.5 left-6.5 size-2 rounded-full", flavourDotClasses[flavour])}
                  />
                )}
              </div>
            </div>
            <Separator />
            {/* Scrolls only when the window (or a large zoom) leaves too little
                height for the whole column, so every entry stays reachable. */}
            <div data-slot="sidebar-entries" className="flex min-h-0 flex-1 flex-col overflow-y-auto [scrollbar-width:none]">
              <div className="flex shrink-0 flex-col gap-0.5 p-1.5">
                {pages.map(({ page, label, icon }) => (
                  <NavEntry key={page} expanded={expanded} icon={icon} label={label} {...entry(page)} />
                ))}
              </div>
              <Separator />
              <div className="mt-auto flex shrink-0 flex-col gap-0.5 p-1.5">
                {weather && (
                  <NavEntry
                    expanded={expanded}
                    icon={weatherIcon(weather.iconName)}
                    label={`${Math.round(weather.temperature)}°C`}
                    data-weather-icon={Object.prototype.hasOwnProperty.call(weatherIcons, weather.iconName) ? weather.iconName : "cloud"}
                    {...entry("weather")}
                  />
                )}
                <NavEntry expanded={expanded} icon={Sparkles} label="AI Asistan" {...entry("ai")} />
                {renderFeedback ? renderFeedback(expanded) : <NavEntry expanded={expanded} icon={MessageSquare} label="Geri Bildirim" />}
                <NavEntry
                  expanded={expanded}
                  icon={MessageCircle}
                  label={countLabel("WhatsApp", waUnreadCount, false)}
                  tooltip={countLabel("WhatsApp", waUnreadCount, true)}
                  badge={{ count: waUnreadCount, tone: "success" }}
                  {...entry("whatsapp")}
                />
                <NavEntry
                  expanded={expanded}
                  icon={Bell}
                  label={countLabel("Bildirimler", unreadCount, false)}
                  tooltip={countLabel("Bildirimler", unreadCount, true)}
                  badge={{ count: unreadCount, tone: "destructive" }}
                  {...entry("notifications")}
                />
                <NavEntry
                  expanded={expanded}
                  icon={ThemeIcon}
                  label={themeText}
                  aria-label={themeText}
                  onClick={() => setTheme(nextTheme[theme])}
                />
                <Separator className="my-1" />
                <div data-slot="sidebar-user" className="flex h-8 shrink-0 items-center gap-3 overflow-hidden px-2">
                  <Avatar className="size-7 shrink-0">
                    {settings.user_image && <AvatarImage src={settings.user_image} alt="" />}
                    <AvatarFallback className="text-xs">{initials(userName)}</AvatarFallback>
                  </Avatar>
                  <EntryLabel expanded={expanded}>{userName}</EntryLabel>
                </div>
                <NavEntry
                  expanded={expanded}
                  icon={LogOut}
                  label="Çıkış Yap"
                  aria-label="Çıkış Yap"
                  onClick={() => void logout()}
                />
            </div>
            </div>
          </nav>
          <main ref={setPageArea} data-slot="sidebar-page-area" className="min-w-0 flex-1 overflow-auto bg-background">
            <PageWidthProvider value={pageWidth}>{children}</PageWidthProvider>
          </main>
        </div>
      </div>
    </TooltipProvider>
  );
}
