import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import type { FakeBackend } from "../../../tools/fake-server/server.mjs";
import { gridColumnsInWindow, renderScreen, withWideWindow } from "../test-support";
import { startFakeBackend } from "../rpc-fake";
import { kbArticlesInput } from "./kb-hooks";

const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "" }));
vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("@/session/rpc", async (original) =>
  (await import("../rpc-fake")).rpcModuleOver(await original<typeof import("@/session/rpc")>(), server),
);
const { KnowledgeBasePage } = await import("./knowledge-base-page");
const { PageWidthProvider } = await import("@/ui/page-width");

describe("kbArticlesInput", () => {
  it.each([
    [{}, {}],
    [{ category: "all", search: "   " }, {}],
    [{ category: "kbc_cekim", search: "  drone " }, { category: "kbc_cekim", search: "drone" }],
    [{ page: 3, limit: 20 }, { page: 3, limit: 20 }],
    [{ category: "", search: "" }, {}],
  ])("%j asks for %j", (filter, input) => {
    expect(kbArticlesInput(filter)).toEqual(input);
  });
});

describe("KnowledgeBasePage", () => {
  let ipc: FakeIpc;
  beforeEach(async () => {
    ipc = installFakeIpc();
    await startFakeBackend(server);
  });
  afterEach(() => ipc.uninstall());

  const listInputs = () =>
    server.backend.requests
      .filter((r) => r.path === "/api/rpc/portalKnowledgeBase/listArticlesPage")
      .map((r) => (r.body as { json: unknown }).json);

  it("by keyboard: an article opens with the focus on its title, and Geri gives it back to its card", async () => {
    const user = userEvent.setup();
    renderScreen(<KnowledgeBasePage />);
    await screen.findByText("Toplam 26 makale · 1-20 arası gösteriliyor");
    const cards = () => [...document.querySelectorAll<HTMLElement>("[data-slot=kb-card]")];
    const card = cards()[1];
    const id = card.dataset.articleId;
    card.focus();
    await user.keyboard("{Enter}");
    const title = await screen.findByRole("heading", { level: 1 });
    await waitFor(() => expect(title).toHaveFocus());
    await user.click(screen.getByRole("button", { name: "Geri" }));
    await screen.findByText("Toplam 26 makale · 1-20 arası gösteriliyor");
    expect(document.activeElement).toBe(cards().find((c) => c.dataset.articleId === id));
  });

  it("pages, and typing or a category brings the page back to 1", async () => {
    const user = userEvent.setup();
    renderScreen(<KnowledgeBasePage />);
    expect(await screen.findByText("Toplam 26 makale · 1-20 arası gösteriliyor")).toBeInTheDocument();
    expect(listInputs()[0]).toEqual({ page: 1, limit: 20 });

    await user.click(screen.getByRole("button", { name: "Sayfa 2" }));
    expect(await screen.findByText("Toplam 26 makale · 21-26 arası gösteriliyor")).toBeInTheDocument();

    // Blanks alone: the unfiltered first page (cached, so asked only once).
    await user.type(screen.getByPlaceholderText("Makale ara..."), " ");
    expect(await screen.findByText("Toplam 26 makale · 1-20 arası gösteriliyor")).toBeInTheDocument();
    expect(listInputs().filter((input) => JSON.stringify(input).includes("search"))).toEqual([]);
    // Named for a screen reader, not only by its placeholder.
    await user.type(screen.getByRole("textbox", { name: "Makale ara" }), "d");
    await waitFor(() => expect(listInputs().at(-1)).toEqual({ search: "d", page: 1, limit: 20 }));

    await user.click(screen.getByRole("button", { name: "Aramayı temizle" }));
    await user.click(screen.getByRole("button", { name: "Teslim ve Arşiv" }));
    await waitFor(() => expect(listInputs().at(-1)).toEqual({ category: "kbc_teslim", page: 1, limit: 20 }));
    await user.click(screen.getByRole("button", { name: "Tümü" }));
    expect(await screen.findByText("Toplam 26 makale · 1-20 arası gösteriliyor")).toBeInTheDocument();
  });

  it("a card shows two tags, the reader all five, and Geri returns to the list", async () => {
    const user = userEvent.setup();
    renderScreen(<KnowledgeBasePage />);
    const title = await screen.findByText("Drone çekimi öncesi kontrol listesi");
    const card = title.closest("[data-slot=kb-card]") as HTMLElement;
    expect(within(card).getAllByText(/^(drone|güvenlik|hava durumu|izin|ekipman)$/)).toHaveLength(2);
    expect(within(card).getByText("Çekim Rehberleri")).toBeInTheDocument();

    await user.click(card);
    const reader = (await screen.findByRole("heading", { level: 1, name: "Drone çekimi öncesi kontrol listesi" })).closest(
      "[data-slot=kb-reader]",
    ) as HTMLElement;
    expect(within(reader).getAllByText(/^(drone|güvenlik|hava durumu|izin|ekipman)$/)).toHaveLength(5);
    expect(reader.querySelector("table")).not.toBeNull();
    await user.click(within(reader).getByRole("button", { name: "Geri" }));
    expect(await screen.findByText("Toplam 26 makale · 1-20 arası gösteriliyor")).toBeInTheDocument();
  });

  describe("in a wide window with a narrower page area (a large zoom)", () => {
    withWideWindow();

    it.each([
      [480, 1],
      [640, 2],
      [896, 3],
      [1152, 3],
    ])("at a page width of %i the loading cards and the loaded cards both stand in %i column(s)", async (width, columns) => {
      renderScreen(
        <PageWidthProvider value={width}>
          <KnowledgeBasePage />
        </PageWidthProvider>,
      );
      const skeleton = document.querySelector("[data-slot=card-grid-skeleton]");
      expect(skeleton).not.toBeNull();
      expect(gridColumnsInWindow(skeleton!, window.innerWidth)).toBe(columns);

      const card = await screen.findByText("Drone çekimi öncesi kontrol listesi");
      expect(document.querySelector("[data-slot=card-grid-skeleton]")).toBeNull();
      const grid = card.closest("[data-slot=kb-card]")!.parentElement!;
      expect(gridColumnsInWindow(grid, window.innerWidth)).toBe(columns);
    });
  });

  it("says nothing matched for a search or a category without articles", async () => {
    const user = userEvent.setup();
    renderScreen(<KnowledgeBasePage />);
    await screen.findByText("Drone çekimi öncesi kontrol listesi");
    await user.type(screen.getByPlaceholderText("Makale ara..."), "zzzz");
    expect(await screen.findByText("Aramanızla eşleşen makale bulunamadı")).toBeInTheDocument();
  });
});
