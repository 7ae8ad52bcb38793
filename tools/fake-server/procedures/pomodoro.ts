// The office pomodoro: one shared work/break cycle. Not running until a test
// or a local run starts it through the fake's arrange endpoint.
import type { PomodoroState } from "../../../web/contract/pomodoro";
import type { Store } from "../store";
import { signedIn } from "./base";
import { perStore } from "./per-store";

const states = perStore<{ state: PomodoroState }>(() => ({
  state: { running: false, startedAt: null, workMin: 25, breakMin: 5 },
}));

export function arrangePomodoro(store: Store, state: PomodoroState): void {
  states(store).state = state;
}

export const pomodoro = signedIn.pomodoro.router({
  get: signedIn.pomodoro.get.handler(({ context }) => states(context.store).state),
});
