import { signedIn } from "./base";

export const whatsapp = signedIn.whatsapp.router({
  unreadCount: signedIn.whatsapp.unreadCount.handler(() => ({ count: 1 })),
});
