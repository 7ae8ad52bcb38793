import * as React from "react";

// Each page's code is loaded on its first visit, so start-up carries only
// the sign-in screen and the shell.
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- any page's props
const lazyNamed = <T extends React.ComponentType<any>>(load: () => Promise<T>) =>
  React.lazy(async () => ({ default: await load() }));

export const DashboardPage = lazyNamed(() => import("@/screens/dashboard/dashboard-page").then((m) => m.DashboardPage));
export const TasksPage = lazyNamed(() => import("@/screens/tasks/tasks-page").then((m) => m.TasksPage));
export const WorkHoursPage = lazyNamed(() => import("@/screens/work-hours/work-hours-page").then((m) => m.WorkHoursPage));
export const MediaIngestPage = lazyNamed(() => import("@/media/media-ingest-page").then((m) => m.MediaIngestPage));
export const AssistantChatPage = lazyNamed(() => import("@/screens/assistant/assistant-page").then((m) => m.AssistantChatPage));
export const SettingsPage = lazyNamed(() => import("./settings-page").then((m) => m.SettingsPage));
export const WhatsappInboxPage = lazyNamed(() => import("@/screens/whatsapp/whatsapp-page").then((m) => m.WhatsappInboxPage));
export const WeatherPage = lazyNamed(() => import("@/screens/weather/weather-page").then((m) => m.WeatherPage));
export const KnowledgeBasePage = lazyNamed(() => import("@/screens/knowledge-base/knowledge-base-page").then((m) => m.KnowledgeBasePage));
export const BriefingsPage = lazyNamed(() => import("@/screens/briefings/briefings-page").then((m) => m.BriefingsPage));
export const NotificationsPage = lazyNamed(() => import("@/notifications/page").then((m) => m.NotificationsPage));
