import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import type { BriefingEntry } from "@/session/native-types";
import { renderScreen, testAuth } from "../test-support";
import { PageWidthProvider } from "@/ui/page-width";
import { BriefingsPage } from "./briefings-page";
import { briefingKindLabel, briefingMatches, briefingShownDate, briefingTitle } from "./briefing-vocabulary";
import { SEEN_STORAGE_KEY, briefingErrorMessage, loadSeenMap } from "./use-briefings";

const entry = (id: string, kind: string, date: string, modified_ms: number, label = ""): BriefingEntry => ({
  id,
  kind,
  date,
  label,
  modified_ms,
  size_bytes: 100,
});

const finance = entry("finance-2026-12-15.md", "finance", "2026-12-15", 1000);
const team = entry("ops/team-2026-12-14.md", "team", "2026-12-14", 2000);
const monthly = entry("2026-11/Delta Yapı.md", "customer-reports", "2026-11-01", 3000, "Delta Yapı");

describe("briefing vocabulary", () => {
  it.each([
    ["finance", "Sabah Finans Brifingi"],
    ["kb-freshness", "Bilgi Bankası Tazelik Raporu"],
    ["customer-reports", "Aylık Müşteri Raporu"],
    ["haftalik_ozet-ek", "Haftalik Ozet Ek"],
    ["", ""],
  ])("kind %j is labelled %j", (kind, label) => {
    expect(briefingKindLabel(kind)).toBe(label);
  });

  it("titles carry the label after an em dash", () => {
    expect(briefingTitle(finance)).toBe("Sabah Finans Brifingi");
    expect(briefingTitle(monthly)).toBe("Aylık Müşteri Raporu — Delta Yapı");
  });

  it("shows the long date of the named day and nothing for no date", () => {
    expect(briefingShownDate("2026-12-15")).toBe("15 Aralık 2026");
    expect(briefingShownDate("2026-01-01")).toBe("1 Ocak 2026");
    expect(briefingShownDate("")).toBe("");
  });

  it.each([
    ["", true],
    ["   ", true],
    ["FİNANS", true], // Turkish upper-case dotted I
    ["finans", true],
    ["2026-12-15", true],
    ["finance", true],
    ["ekip", false],
  ])("search %j matches the finance briefing: %s", (text, matches) => {
    expect(briefingMatches(finance, text)).toBe(matches);
  });

  it("reads the native message, then the error's, then the fallback", () => {
    expect(briefingErrorMessage("Brifing dosyası bulunamadı", "x")).toBe("Brifing dosyası bulunamadı");
    expect(briefingErrorMessage(new Error("boom"), "x")).toBe("boom");
    expect(briefingErrorMessage(new Error(""), "Brifing okunamadı")).toBe("Brifing okunamadı");
    expect(briefingErrorMessage({}, "Brifingler okunamadı")).toBe("Brifingler okunamadı");
    expect(briefingErrorMessage(null, "x")).toBeNull();
  });

  it.each([[null], ["{"], ["[1,2]"], ["7"], ['{"a.md":5}']])("seen map from %j", (stored) => {
    const storage = { getItem: () => stored };
    expect(loadSeenMap(storage)).toEqual(stored === '{"a.md":5}' ? { "a.md": 5 } : {});
  });
});

describe("BriefingsPage", () => {
  let ipc: FakeIpc;
  let list: BriefingEntry[];
  let texts: Record<string, string>;
  const initialTexts: Record<string, string> = {
    [finance.id]: "# Kasa\n\nBugün **₺84.500** tahsilat bekleniyor.\n\n<img src=x onerror=alert(1)>",
    [team.id]: "## Ekip\n\n- [x] Kadıköy çekimi",
    [monthly.id]: "Aylık rapor",
  };

  beforeEach(() => {
    localStorage.clear();
    list = [finance, team, monthly];
    texts = { ...initialTexts };
    ipc = installFakeIpc({
      handlers: {
        list_briefings: () => list,
        read_briefing: ({ id }) => {
          if (!(String(id) in texts)) throw "Brifing dosyası bulunamadı";
          return texts[String(id)];
        },
      },
    });
  });
  afterEach(() => ipc.uninstall());

  const owner = () => testAuth({ isOwner: true });
  const rows = () => screen.getAllByRole("button").filter((b) => b.getAttribute("data-slot") === "briefing-row");
  const seen = () => JSON.parse(localStorage.getItem(SEEN_STORAGE_KEY) ?? "{}");

  it("shows a notice to anybody but the owner and never lists", async () => {
    renderScreen(<BriefingsPage />);
    expect(screen.getByText("Bu alan ajans sahibine özeldir")).toBeInTheDocument();
    await act(async () => {});
    expect(ipc.invokes.filter((call) => call.cmd === "list_briefings")).toHaveLength(0);
  });

  it("shows the empty state without a search field for an empty folder", async () => {
    list = [];
    renderScreen(<BriefingsPage />, { auth: owner() });
    expect(await screen.findByText("Bu makinede brifing yok")).toBeInTheDocument();
    expect(screen.queryByPlaceholderText("Brifing ara...")).toBeNull();
  });

  it("opens the first briefing, marks it seen and renders its HTML as text", async () => {
    renderScreen(<BriefingsPage />, { auth: owner() });
    expect(await screen.findByRole("heading", { level: 2, name: "Sabah Finans Brifingi" })).toBeInTheDocument();
    const reader = screen.getByText("₺84.500").closest("[data-slot=markdown]") as HTMLElement;
    expect(reader.querySelector("img")).toBeNull();
    expect(within(reader).getByText(/<img src=x onerror=alert\(1\)>/)).toBeInTheDocument();
    await waitFor(() => expect(seen()).toEqual({ [finance.id]: 1000 }));
    expect(screen.getByText("2 okunmamış")).toBeInTheDocument();
    expect(within(rows()[0]).queryByLabelText("Okunmamış")).toBeNull();
    expect(within(rows()[1]).getByLabelText("Okunmamış")).toBeInTheDocument();
  });

  it("a rewritten briefing turns unread again unless it is on screen", async () => {
    localStorage.setItem(SEEN_STORAGE_KEY, JSON.stringify({ [finance.id]: 1000, [team.id]: 2000, [monthly.id]: 3000 }));
    const user = userEvent.setup();
    renderScreen(<BriefingsPage />, { auth: owner() });
    await screen.findByRole("heading", { level: 2, name: "Sabah Finans Brifingi" });
    expect(screen.queryByText(/okunmamış/)).toBeNull();

    list = [{ ...finance, modified_ms: 1500 }, { ...team, modified_ms: 2500 }, monthly];
    await user.click(screen.getByRole("button", { name: /Yenile/ }));
    expect(await screen.findByText("1 okunmamış")).toBeInTheDocument();
    expect(within(rows()[1]).getByLabelText("Okunmamış")).toBeInTheDocument();
    await waitFor(() => expect(seen()[finance.id]).toBe(1500));
  });

  it("a corrupt seen map counts all but the shown briefing as unread and is rewritten", async () => {
    localStorage.setItem(SEEN_STORAGE_KEY, "{not json");
    renderScreen(<BriefingsPage />, { auth: owner() });
    expect(await screen.findByText("2 okunmamış")).toBeInTheDocument();
    expect(seen()).toEqual({ [finance.id]: 1000 });
  });

  it.each([
    ["narrow", 480],
    ["wide", 1152],
  ])("%s: a chosen briefing takes the focus on its title; the way back returns it to the row", async (_name, width) => {
    const user = userEvent.setup();
    renderScreen(
      <PageWidthProvider value={width}>
        <BriefingsPage />
      </PageWidthProvider>,
      { auth: owner() },
    );
    await waitFor(() => expect(rows().length).toBeGreaterThan(1));
    const narrow = width < 640;
    const pane = (name: string) => document.querySelector(`[data-pane=${name}]`) as HTMLElement;
    expect(pane("reader").classList.contains("hidden")).toBe(narrow);
    const chosen = rows()[1];
    chosen.focus();
    await user.keyboard("{Enter}");
    const title = await screen.findByRole("heading", { level: 2, name: "Akşam Ekip Brifingi" });
    await waitFor(() => expect(title).toHaveFocus());
    expect(pane("list").classList.contains("hidden")).toBe(narrow);
    const back = screen.queryByRole("button", { name: "Brifing listesine dön" });
    if (!narrow) {
      expect(back).toBeNull();
      return;
    }
    await user.click(back!);
    expect(pane("reader")).toHaveClass("hidden");
    expect(chosen).toHaveFocus();
    // The same one again: its pane comes back with the heading focused.
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.getByRole("heading", { level: 2, name: "Akşam Ekip Brifingi" })).toHaveFocus());
  });

  it("names its search field \"Brifing ara\"", async () => {
    renderScreen(<BriefingsPage />, { auth: owner() });
    await screen.findByRole("heading", { level: 2, name: "Sabah Finans Brifingi" });
    expect(screen.getByRole("textbox", { name: "Brifing ara" })).toHaveAttribute("placeholder", "Brifing ara...");
  });

  it("a search without matches shows its line and the hint; a clicked briefing stays open", async () => {
    const user = userEvent.setup();
    renderScreen(<BriefingsPage />, { auth: owner() });
    await screen.findByRole("heading", { level: 2, name: "Sabah Finans Brifingi" });
    const search = screen.getByPlaceholderText("Brifing ara...");

    await user.type(search, "yokyok");
    expect(screen.getByText("Aramayla eşleşen brifing yok.")).toBeInTheDocument();
    expect(screen.getByText("Okumak için soldan bir brifing seç.")).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Aramayı temizle" }));
    expect(search).toHaveValue("");
    await user.click(screen.getByRole("button", { name: /Akşam Ekip Brifingi/ }));
    expect(await screen.findByRole("heading", { level: 2, name: "Akşam Ekip Brifingi" })).toBeInTheDocument();
    await user.type(search, "aylık");
    expect(rows()).toHaveLength(1);
    expect(screen.getByRole("heading", { level: 2, name: "Akşam Ekip Brifingi" })).toBeInTheDocument();
  });

  it("a briefing that vanished after listing shows the native message in the reader", async () => {
    delete texts[finance.id];
    renderScreen(<BriefingsPage />, { auth: owner() });
    expect(await screen.findByText("Brifing dosyası bulunamadı")).toBeInTheDocument();
    expect(rows()).toHaveLength(3);
  });

  it("a failing list shows the error state with a retry", async () => {
    let fail = true;
    ipc.handle("list_briefings", () => {
      if (fail) throw new Error("");
      return list;
    });
    const user = userEvent.setup();
    renderScreen(<BriefingsPage />, { auth: owner() });
    expect(await screen.findByText("Brifingler okunamadı")).toBeInTheDocument();
    fail = false;
    await user.click(screen.getByRole("button", { name: /Tekrar Dene/ }));
    expect(await screen.findByRole("heading", { level: 2, name: "Sabah Finans Brifingi" })).toBeInTheDocument();
  });
});
