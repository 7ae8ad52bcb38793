import { signedIn } from "./base";

export const workHours = signedIn.workHours.router({
  mySchedule: signedIn.workHours.mySchedule.handler(() => ({ template: null })),
});
