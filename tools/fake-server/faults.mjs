// The server's weather: rules that make some answers slow, failing or never
// coming, so tests can show what the client does on a bad day.
//
//   {path: "/api/rpc/profile/me", mode: "fail", status: 503, times: 2}
//   {path: "/api/", mode: "hang"}
//   {path: "/api/rpc/", mode: "delay", delayMs: 2000}
//
// `path` is a prefix of the request's path; `times` (optional) is how many
// matching requests a rule takes before it is spent. The rules are tried in
// order and the first unspent one that matches decides. A held (hung) request
// stays unanswered until its client goes away or the server closes; arranging
// new rules does not release it, as a silent server would not either.

export const FAULT_MODES = ["delay", "fail", "hang"];
const DEFAULT_FAIL_STATUS = 503;

export class FaultError extends Error {}

function positiveInteger(value) {
  return Number.isInteger(value) && value > 0;
}

function parseRule(rule, index) {
  const where = `rule ${index}`;
  if (!rule || typeof rule !== "object" || Array.isArray(rule)) throw new FaultError(`${where} is not an object`);
  const { path, mode, delayMs, status, times } = rule;
  if (typeof path !== "string" || !path.startsWith("/")) throw new FaultError(`${where}: path must start with /`);
  if (!FAULT_MODES.includes(mode)) throw new FaultError(`${where}: mode must be one of ${FAULT_MODES.join(", ")}`);
  if (times !== undefined && !positiveInteger(times)) throw new FaultError(`${where}: times must be a positive integer`);
  const parsed = { path, mode };
  if (mode === "delay") {
    if (typeof delayMs !== "number" || !Number.isFinite(delayMs) || delayMs < 0)
      throw new FaultError(`${where}: delay needs delayMs, a number of milliseconds`);
    parsed.delayMs = delayMs;
  }
  if (mode === "fail") {
    const answer = status ?? DEFAULT_FAIL_STATUS;
    if (!Number.isInteger(answer) || answer < 400 || answer > 599) throw new FaultError(`${where}: status must be 400-599`);
    parsed.status = answer;
  }
  if (times !== undefined) parsed.times = times;
  return parsed;
}

// Accepts a list of rules or {rules: [...]}; null or {} clears them.
export function parseFaultRules(value) {
  if (value === null || value === undefined) return [];
  const list = Array.isArray(value) ? value : value.rules ?? [];
  if (!Array.isArray(list)) throw new FaultError("rules must be a list");
  return list.map(parseRule);
}

// The environment's rules (FAKE_FAULTS, JSON), for a server started from the command line.
export function faultRulesFromEnvironment(text) {
  if (text === undefined || text.trim() === "") return [];
  let value;
  try {
    value = JSON.parse(text);
  } catch (error) {
    throw new FaultError(`FAKE_FAULTS is not JSON: ${error.message}`);
  }
  return parseFaultRules(value);
}

function abortError(signal) {
  return signal.reason ?? new DOMException("The client went away", "AbortError");
}

// Resolves after ms, or rejects as soon as the client goes away.
function pause(ms, signal) {
  return new Promise((resolve, reject) => {
    if (signal.aborted) return reject(abortError(signal));
    const timer = setTimeout(() => {
      signal.removeEventListener("abort", gone);
      resolve();
    }, ms);
    const gone = () => {
      clearTimeout(timer);
      reject(abortError(signal));
    };
    signal.addEventListener("abort", gone, { once: true });
  });
}

export function createFaults(initial = []) {
  let rules = [];
  const held = new Set();
  const heldWaiters = new Set();

  function arrange(value) {
    rules = parseFaultRules(value).map((rule) => ({ ...rule, used: 0 }));
  }
  arrange(initial);

  // The rule that decides this request's fate, or null; counts it as used.
  function take(path) {
    const rule = rules.find((r) => path.startsWith(r.path) && (r.times === undefined || r.used < r.times));
    if (rule) rule.used += 1;
    return rule ?? null;
  }

  function notifyHeld() {
    for (const waiter of [...heldWaiters]) waiter();
  }

  // Never settles with an answer: only the client's going away ends it.
  function hold(request, signal, path) {
    return new Promise((_, reject) => {
      const entry = { method: request.method, path };
      const gone = () => {
        held.delete(entry);
        notifyHeld();
        reject(abortError(signal));
      };
      if (signal.aborted) return gone();
      held.add(entry);
      signal.addEventListener("abort", gone, { once: true });
      notifyHeld();
    });
  }

  // Carries out a rule taken for the request: resolves with the response to
  // send instead of the real one, or null to answer it as usual (after a
  // delay); a held request only ever rejects, when its client goes away.
  async function enact(rule, request, signal, path, failure) {
    if (rule.mode === "delay") {
      await pause(rule.delayMs, signal);
      return null;
    }
    if (rule.mode === "fail") return failure(rule.status);
    return hold(request, signal, path);
  }

  // Resolves once `predicate(heldRequests)` holds (checked now and on every change).
  function whenHeld(predicate = (list) => list.length > 0) {
    return new Promise((resolve) => {
      const check = () => {
        const list = [...held];
        if (!predicate(list)) return;
        heldWaiters.delete(check);
        resolve(list);
      };
      heldWaiters.add(check);
      check();
    });
  }

  function describe() {
    return {
      rules: rules.map(({ used, ...rule }) => ({
        ...rule,
        used,
        ...(rule.times === undefined ? {} : { remaining: rule.times - used }),
      })),
      held: [...held].map((entry) => ({ ...entry })),
    };
  }

  return { arrange, take, enact, describe, whenHeld };
}
