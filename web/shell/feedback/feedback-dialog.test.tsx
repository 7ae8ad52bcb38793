import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeIpc, type FakeIpc } from "../bridge/ipc-fake";
import type { FakeBackend } from "../../../tools/fake-server/server.mjs";
import { renderScreen, testAuth } from "@/screens/test-support";
import { startFakeBackend } from "@/screens/rpc-fake";
import { DEFAULT_SETTINGS } from "@/session/use-auth";
import { TooltipProvider } from "@/ui/tooltip";

const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "" }));
const toast = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn() }));
vi.mock("@/ui/toaster", () => ({ toast }));
vi.mock("../bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("@/session/rpc", async (original) => {
  const actual = await original<typeof import("@/session/rpc")>();
  return { ...(await import("@/screens/rpc-fake")).rpcModuleOver(actual, server), getAppVersion: async () => "1.1.0" };
});
const { FeedbackDialog, feedbackClientContext, feedbackClientDescription } = await import("./feedback-dialog");

describe("feedback context", () => {
  afterEach(() => document.documentElement.classList.remove("dark"));

  it("describes the window and leaves out what it does not know", () => {
    document.documentElement.classList.add("dark");
    const context = feedbackClientContext({ appVersion: null });
    expect(context).toEqual({
      environment: "production",
      viewport: `${window.innerWidth}x${window.innerHeight}`,
      device_pixel_ratio: window.devicePixelRatio,
      color_scheme: "dark",
      locale: navigator.language,
      timezone: Intl.DateTimeFormat().resolvedOptions().timeZone,
    });
    document.documentElement.classList.remove("dark");
    expect(feedbackClientContext({ appVersion: "1.1.0", route: "/ai" })).toMatchObject({ app_version: "1.1.0", route: "/ai", color_scheme: "light" });
    const client = feedbackClientDescription();
    expect(client.os).toBe("Desktop (Orvesta Shell)");
    expect(client.browser).toBe(`Orvesta Shell ${navigator.userAgent.slice(0, 100)}`);
  });
});

describe("FeedbackDialog", () => {
  let ipc: FakeIpc;
  beforeEach(async () => {
    ipc = installFakeIpc();
    toast.error.mockClear();
    await startFakeBackend(server);
  });
  afterEach(() => ipc.uninstall());

  const render = (settings = { ...DEFAULT_SETTINGS }) =>
    renderScreen(
      <TooltipProvider>
        <FeedbackDialog expanded />
      </TooltipProvider>,
      { auth: testAuth({ settings }) },
    );
  const bodies = (path: string) =>
    server.backend.requests.filter((r) => r.path === `/api/rpc/feedback/${path}`).map((r) => (r.body as { json: Record<string, unknown> }).json);

  it("analyses, lets the user rewrite from the server's text, and sends without an empty name or e-mail", async () => {
    const user = userEvent.setup();
    render();
    await user.click(screen.getByRole("button", { name: "Geri Bildirim" }));
    // The dialog's code loads on the first opening.
    const area = await screen.findByPlaceholderText("Neyi bildirmek istiyorsunuz?");
    const next = screen.getByRole("button", { name: "Devam Et" });
    await user.type(area, "   ");
    expect(next).toBeDisabled();
    await user.clear(area);
    await user.paste("Medya aktarımı yarıda kaldı ve dosyalar kayboldu.");
    await user.click(next);

    expect(await screen.findByText("Geri Bildirimi Onaylayın")).toBeInTheDocument();
    expect(screen.getByLabelText("Başlık")).toHaveValue("Medya aktarımı yarıda kaldı ve dosyalar kayboldu.");
    const description = "Kullanıcının bildirimi: Medya aktarımı yarıda kaldı ve dosyalar kayboldu.";
    expect(screen.getByLabelText("Açıklama")).toHaveValue(description);
    expect(bodies("analyze")[0]).toMatchObject({ text: "Medya aktarımı yarıda kaldı ve dosyalar kayboldu.", os: "Desktop (Orvesta Shell)" });

    await user.click(screen.getByRole("button", { name: "Tekrar Yaz" }));
    expect(screen.getByPlaceholderText("Neyi bildirmek istiyorsunuz?")).toHaveValue(description);
    await user.click(screen.getByRole("button", { name: "Devam Et" }));
    await screen.findByText("Geri Bildirimi Onaylayın");
    await user.clear(screen.getByLabelText("Başlık"));
    await user.click(screen.getByLabelText("Başlık"));
    await user.paste("Aktarımda dosya kaybı");
    await user.click(screen.getByRole("button", { name: "Onayla ve Gönder" }));
    expect(await screen.findByText("Teşekkürler!")).toBeInTheDocument();
    const sent = bodies("submit")[0];
    expect(sent).toMatchObject({ title: "Aktarımda dosya kaybı", category: "bug", priority: "high" });
    expect(sent).not.toHaveProperty("submitter_name");
    expect(sent).not.toHaveProperty("submitter_email");
    expect(toast.success).toHaveBeenCalledWith("Geri bildirim gönderildi");
  });

  it.each<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>]>([
    ["Escape", (user) => user.keyboard("{Escape}")],
    ["the close button", (user) => user.click(screen.getByRole("button", { name: "Kapat" }))],
  ])("gives the focus back to its entry when %s closes it", async (_name, close) => {
    const user = userEvent.setup();
    render();
    const entry = screen.getByRole("button", { name: "Geri Bildirim" });
    await user.click(entry);
    await waitFor(() => expect(screen.getByPlaceholderText("Neyi bildirmek istiyorsunuz?")).toHaveFocus());
    await close(user);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(entry).toHaveFocus();
  });

  it("caps the text at 5000 characters and keeps it when the analysis fails", async () => {
    const user = userEvent.setup();
    render({ ...DEFAULT_SETTINGS, user_name: "Ayşe Yılmaz" });
    await user.click(screen.getByRole("button", { name: "Geri Bildirim" }));
    const area = await screen.findByPlaceholderText("Neyi bildirmek istiyorsunuz?");
    await user.click(area);
    await user.paste("a".repeat(5001));
    expect(area).toHaveValue("a".repeat(5000));
    expect(screen.getByText("5000/5000")).toBeInTheDocument();

    server.backend.expireAccessTokens();
    await user.click(screen.getByRole("button", { name: "Devam Et" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Analiz başarısız", expect.anything()));
    expect(screen.getByText("Geri Bildirim", { selector: "h2" })).toBeInTheDocument();
    expect(area).toHaveValue("a".repeat(5000));
  });
});
