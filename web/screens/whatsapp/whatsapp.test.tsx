import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import type { FakeBackend } from "../../../tools/fake-server/server.mjs";
import { renderScreen } from "../test-support";
import { startFakeBackend } from "../rpc-fake";
import { formatConversationTime, replyWindowOpen } from "./whatsapp-hooks";
import { lastMessageText } from "./whatsapp-page";

const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "" }));
const toast = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn() }));
vi.mock("@/ui/toaster", () => ({ toast }));
vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("@/session/rpc", async (original) =>
  (await import("../rpc-fake")).rpcModuleOver(await original<typeof import("@/session/rpc")>(), server),
);
const { WhatsappInboxPage } = await import("./whatsapp-page");
const { PageWidthProvider } = await import("@/ui/page-width");

const HOUR = 3_600_000;
const now = Date.parse("2026-12-15T12:00:00.000Z");
const ago = (ms: number) => new Date(now - ms).toISOString();

describe("reply window and list times", () => {
  it.each([
    [ago(23 * HOUR), true],
    [ago(24 * HOUR - 1), true],
    [ago(24 * HOUR), false],
    [ago(25 * HOUR), false],
    [null, false],
  ])("a customer message at %s leaves the window open: %s", (at, open) => {
    expect(replyWindowOpen(at, now)).toBe(open);
  });

  it.each([
    [null, ""],
    [ago(30_000), "Şimdi"],
    [ago(59 * 60_000), "59 dk"],
    [ago(90 * 60_000), "1 sa"],
    [ago(23 * HOUR + 59 * 60_000), "23 sa"],
    [ago(6 * 24 * HOUR), "6 gün"],
    [ago(7 * 24 * HOUR), "08.12.2026"],
  ])("%s reads %j", (at, text) => {
    expect(formatConversationTime(at, now)).toBe(text);
  });

  it.each([
    [{ lastContent: "Merhaba", lastDirection: "outbound" }, "Merhaba"],
    [{ lastContent: null, lastDirection: "outbound" }, "Şablon mesaj"],
    [{ lastContent: "", lastDirection: "inbound" }, "Medya"],
  ])("last message %j reads %j", (c, text) => {
    expect(lastMessageText(c)).toBe(text);
  });
});

describe("WhatsappInboxPage", () => {
  let ipc: FakeIpc;
  beforeEach(async () => {
    ipc = installFakeIpc();
    toast.error.mockClear();
    await startFakeBackend(server);
  });
  afterEach(() => ipc.uninstall());

  const row = (name: string) => screen.getByText(name).closest("[data-slot=wa-conversation]") as HTMLElement;

  it("lists conversations with counts and last messages", async () => {
    renderScreen(<WhatsappInboxPage />);
    expect(await screen.findByText("Konuşmalar (3)")).toBeInTheDocument();
    expect(within(row("Elif Şahin")).getByText("2")).toBeInTheDocument();
    const kuzey = row("Selin Arslan");
    expect(within(kuzey).getByText("Sen:")).toBeInTheDocument();
    expect(within(kuzey).getByText("Şablon mesaj")).toBeInTheDocument();
    expect(within(kuzey).getByRole("img", { name: "Gönderildi" })).toBeInTheDocument();
    expect(screen.getByText("Bir konuşma seçin")).toBeInTheDocument();
  });

  it("replies inside the window; a closed window offers no form", async () => {
    const user = userEvent.setup();
    renderScreen(<WhatsappInboxPage />);
    await user.click(await screen.findByText("Elif Şahin"));
    expect(await screen.findByText("24h Aktif")).toBeInTheDocument();
    const field = screen.getByPlaceholderText("Mesaj yaz...");
    const sendButton = screen.getByRole("button", { name: "Mesajı gönder" });

    await user.type(field, "   ");
    expect(sendButton).toBeDisabled();
    await user.clear(field);
    await user.type(field, "  Menü çekimleri cuma günü eklenecek.  {Enter}");
    const log = screen.getByRole("log", { name: "Mesajlar" });
    expect(await within(log).findByText("Menü çekimleri cuma günü eklenecek.")).toBeInTheDocument();
    await waitFor(() => expect(field).toHaveValue(""));
    const sent = server.backend.requests.find((r) => r.path === "/api/rpc/whatsapp/sendReply");
    expect((sent?.body as { json: unknown }).json).toEqual({ conversationId: "wac_moda", message: "Menü çekimleri cuma günü eklenecek." });

    await user.click(screen.getByText("Selin Arslan"));
    expect(await screen.findByText("24 saat session penceresi kapandı")).toBeInTheDocument();
    expect(screen.getByText("Opt-out")).toBeInTheDocument();
    expect(screen.queryByPlaceholderText("Mesaj yaz...")).toBeNull();
  });

  it("a failed reply keeps the text and tells why", async () => {
    const user = userEvent.setup();
    renderScreen(<WhatsappInboxPage />);
    await user.click(await screen.findByText("Elif Şahin"));
    const field = await screen.findByPlaceholderText("Mesaj yaz...");
    server.backend.expireAccessTokens();
    await user.type(field, "Teşekkürler{Enter}");
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Mesaj gönderilemedi", expect.anything()));
    expect(field).toHaveValue("Teşekkürler");
  });

  const pane = (name: string) => document.querySelector(`[data-pane=${name}]`) as HTMLElement;

  it.each([
    ["narrow", 480],
    ["wide", 1152],
  ])("%s: a chosen conversation takes the focus on its contact's name; the way back returns it to the row", async (_name, width) => {
    const user = userEvent.setup();
    renderScreen(
      <PageWidthProvider value={width}>
        <WhatsappInboxPage />
      </PageWidthProvider>,
    );
    await screen.findByText("Konuşmalar (3)");
    const narrow = width < 640;
    expect(pane("thread")).toHaveClass(narrow ? "hidden" : "flex-1");
    const chosen = row("Elif Şahin");
    chosen.focus();
    await user.keyboard("{Enter}");
    const heading = await screen.findByRole("heading", { level: 2, name: "Elif Şahin" });
    await waitFor(() => expect(heading).toHaveFocus());
    expect(pane("list").classList.contains("hidden")).toBe(narrow);
    const back = screen.queryByRole("button", { name: "Konuşma listesine dön" });
    if (!narrow) {
      expect(back).toBeNull();
      return;
    }
    await user.click(back!);
    expect(pane("list")).not.toHaveClass("hidden");
    expect(pane("thread")).toHaveClass("hidden");
    expect(chosen).toHaveFocus();
    // The same one again: its pane comes back with the heading focused.
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.getByRole("heading", { level: 2, name: "Elif Şahin" })).toHaveFocus());
  });
});
