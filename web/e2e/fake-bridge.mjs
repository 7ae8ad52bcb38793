// The native bridge as the page sees it, for a plain browser. Injected with
// page.addInitScript, so it must not close over anything: it is serialised.
// HTTP requests and the system browser go to the test through the exposed
// binding `__e2eNative`, which talks to the fake server for real.
export function installBridgeFake(config) {
  const STATE_KEY = "__e2e_native_state";
  const load = () => {
    try {
      return JSON.parse(localStorage.getItem(STATE_KEY) || "null");
    } catch {
      return null;
    }
  };
  const state = load() || {
    settings: {
      base_folder: null,
      user_name: null,
      user_email: null,
      user_image: null,
      auto_start: false,
      verify_source: false,
    },
    accessToken: null,
    refreshToken: null,
    pendingDeepLink: null,
  };
  const save = () => localStorage.setItem(STATE_KEY, JSON.stringify(state));
  save();

  const listeners = new Map();
  const calls = [];
  const fire = (event, payload = null) => {
    for (const handler of [...(listeners.get(event) || [])]) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error("listener failed", event, error);
      }
    }
  };
  const native = (request) => window.__e2eNative(request);

  const requests = new Map();
  let nextRid = 1;
  const toBase64 = (text) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

  const commands = {
    get_settings: () => state.settings,
    save_settings: ({ settings }) => {
      state.settings = settings;
      save();
      return null;
    },
    get_auth_token: () => state.accessToken,
    get_refresh_token: () => state.refreshToken,
    start_session: ({ accessToken, refreshToken, expiresIn }) => {
      state.accessToken = accessToken;
      state.refreshToken = refreshToken;
      save();
      setTimeout(() => fire("session-refreshed", { accessToken, expiresIn }), 0);
      return null;
    },
    end_session: () => {
      state.accessToken = null;
      state.refreshToken = null;
      save();
      setTimeout(() => fire("session-expired", null), 0);
      return null;
    },
    refresh_session: async ({ apiUrl }) => {
      const answer = await native({
        kind: "http",
        method: "POST",
        url: `${apiUrl}/api/auth/refresh-token`,
        headers: [["content-type", "application/json"]],
        body: toBase64(JSON.stringify({ refreshToken: state.refreshToken })),
      });
      if (answer.status !== 200) return { outcome: "session-dead" };
      const pair = JSON.parse(new TextDecoder().decode(Uint8Array.from(atob(answer.body), (c) => c.charCodeAt(0))));
      state.accessToken = pair.accessToken;
      state.refreshToken = pair.refreshToken;
      save();
      return { outcome: "rotated", token: pair.accessToken };
    },
    start_auth_listener: () => config.callbackPort,
    // The "system browser" follows the sign-in page's redirect to the loopback callback.
    open_url_in_browser: async ({ url }) => {
      const answer = await native({ kind: "browser", url });
      if (answer.callback) {
        const callback = new URL(answer.callback);
        setTimeout(
          () => fire("auth-callback", { code: callback.searchParams.get("code"), state: callback.searchParams.get("state") }),
          0,
        );
      }
      return null;
    },
    take_pending_deep_link: () => {
      const link = state.pendingDeepLink;
      state.pendingDeepLink = null;
      save();
      return link;
    },
    global_shortcut_status: () => ({ accelerator: "CmdOrCtrl+Shift+A", state: "active" }),
    "plugin:app|version": () => "1.1.0",
    "plugin:event|emit": ({ event, payload }) => {
      fire(event, payload ?? null);
      return null;
    },
    "plugin:http|fetch": (args) => {
      const rid = nextRid++;
      requests.set(rid, { request: args, body: null });
      return rid;
    },
    "plugin:http|fetch_send": async ({ rid }) => {
      const entry = requests.get(rid);
      if (!entry) throw "unknown request";
      const answer = await native({ kind: "http", ...entry.request });
      entry.body = answer.body;
      return { status: answer.status, statusText: answer.statusText, url: answer.url, headers: answer.headers, rid };
    },
    "plugin:http|fetch_read_body": ({ rid }) => {
      const entry = requests.get(rid);
      if (!entry || entry.body === null) {
        requests.delete(rid);
        return { chunk: "", done: true };
      }
      const chunk = entry.body;
      entry.body = null;
      return { chunk, done: false };
    },
    "plugin:http|fetch_cancel": ({ rid }) => {
      requests.delete(rid);
      return null;
    },
    "plugin:http|fetch_cancel_body": ({ rid }) => {
      requests.delete(rid);
      return null;
    },
  };

  window.__ORVESTA_IPC__ = {
    // Read when the page asks, so a page can pick its window before the bundle starts.
    get label() {
      return window.__E2E_WINDOW_LABEL || config.label || "main";
    },
    async invoke(cmd, args) {
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
      const handler = commands[cmd];
      if (handler) return handler(args ?? {});
      if (cmd.startsWith("plugin:window|")) return null;
      throw `Command ${cmd} not found`;
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event).delete(handler);
    },
  };
  window.__e2e = {
    calls,
    fire,
    listenerCount: (event) => (listeners.get(event) || new Set()).size,
    state: () => load(),
  };
}
