import { PageHeader } from "@/ui/page-header";
import { sidebarPages } from "./sidebar";

// Mounted in this order; each stays mounted while signed in.
export const pageIds = [
  "dashboard",
  "tasks",
  "work-hours",
  "media",
  "ai",
  "settings",
  "whatsapp",
  "weather",
  "knowledge-base",
  "briefings",
  "notifications",
] as const;
export type PageId = (typeof pageIds)[number];

const otherLabels: Record<string, string> = {
  ai: "AI Asistan",
  whatsapp: "WhatsApp",
  notifications: "Bildirimler",
  weather: "Hava Durumu",
};

export function pageLabel(page: string): string {
  return sidebarPages.find((entry) => entry.page === page)?.label ?? otherLabels[page] ?? page;
}

// Stands in for a page whose screen is not built yet: just its name.
export function PagePlaceholder({ page }: { page: string }) {
  return (
    <div data-slot="page-placeholder" className="p-6">
      <PageHeader title={pageLabel(page)} />
    </div>
  );
}
