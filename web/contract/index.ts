// The server's remote procedures, one file a domain. To add a domain, write
// its file beside these and add one line below; the fake server then has to
// implement it (tools/fake-server/README.md).
import { aiChat } from "./ai-chat";
import { appUpdate } from "./app-update";
import { feedback } from "./feedback";
import { portalKnowledgeBase } from "./knowledge-base";
import { notifications } from "./notifications";
import { pomodoro } from "./pomodoro";
import { presence } from "./presence";
import { profile } from "./profile";
import { tasks } from "./tasks";
import { weather } from "./weather";
import { whatsapp } from "./whatsapp";
import { workHours } from "./work-hours";

export const contract = {
  aiChat,
  appUpdate,
  feedback,
  portalKnowledgeBase,
  notifications,
  pomodoro,
  presence,
  profile,
  tasks,
  weather,
  whatsapp,
  workHours,
};

export type Contract = typeof contract;
