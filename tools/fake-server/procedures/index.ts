// The fake server's router: one file a domain, each implementing its part of
// the shared contract. A new domain adds its file and one line here.
import { aiChat } from "./ai-chat";
import { appUpdate } from "./app-update";
import { base } from "./base";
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

export type { FakeContext, FakeUser } from "./base";
export { aiChatStream } from "./ai-chat";
export { arrange, ArrangeError } from "./arrange";

export const router = base.router({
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
});
