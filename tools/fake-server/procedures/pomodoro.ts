import { signedIn } from "./base";

export const pomodoro = signedIn.pomodoro.router({
  get: signedIn.pomodoro.get.handler(() => ({ running: false, startedAt: null, workMin: 25, breakMin: 5 })),
});
