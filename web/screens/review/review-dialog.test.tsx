// The review dialogs against the fake server: what enables the send button,
// what goes out, and that a failed send keeps the dialog and its input.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import type { FakeBackend } from "../../../tools/fake-server/server.mjs";
import { renderScreen } from "../test-support";
import { startFakeBackend } from "../rpc-fake";
import { ReviewDialog, type ReviewDialogProps } from "./review-dialog";
import { decisionExits } from "./review-rules";

const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "" }));
vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }, Toaster: () => null }));
vi.mock("@/session/rpc", async (original) =>
  (await import("../rpc-fake")).rpcModuleOver(await original<typeof import("@/session/rpc")>(), server),
);

beforeAll(() => {
  // Radix's select asks for pointer capture and scrolls its list, which jsdom lacks.
  Element.prototype.hasPointerCapture ??= () => false;
  Element.prototype.releasePointerCapture ??= () => {};
  Element.prototype.scrollIntoView ??= () => {};
});

let backend: FakeBackend;
beforeEach(async () => {
  backend = await startFakeBackend(server);
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
});
afterEach(() => vi.restoreAllMocks());

function open(props: Partial<ReviewDialogProps> = {}) {
  const onClose = vi.fn();
  const all: ReviewDialogProps = {
    mode: "decide",
    onClose,
    taskId: "tsk_103",
    versionId: "ver_9",
    exits: decisionExits(false),
    noCustomer: false,
    isHouseProject: false,
    requestRevision: true,
    relayRevision: false,
    ...props,
  };
  const rendered = renderScreen(<ReviewDialog {...all} />);
  return { ...rendered, onClose, props: all, user: userEvent.setup() };
}

const dialog = () => screen.getByRole("dialog");
const button = (name: string | RegExp) => within(dialog()).getByRole("button", { name });

async function choose(user: ReturnType<typeof userEvent.setup>, field: string, option: string) {
  await user.click(within(dialog()).getByRole("combobox", { name: field }));
  await user.click(await screen.findByRole("option", { name: option }));
}

function sent(procedure: string) {
  return backend.requests
    .filter((entry) => entry.path.endsWith(`/tasks/${procedure}`))
    .map((entry) => (entry.body as { json: unknown }).json);
}

describe("decision dialog", () => {
  it("sends to the customer once a score is chosen, with the exit alone, and closes", async () => {
    const { user, onClose } = open();
    expect(within(dialog()).getByText("İç Onay")).toBeInTheDocument();
    expect(within(dialog()).getByRole("radio", { name: /Müşteriye gönder/ })).toBeChecked();
    expect(button("Müşteriye Gönder")).toBeDisabled();
    await user.click(button(/^4 Düzeltmesiz, standart iş/));
    expect(button(/^4 /)).toHaveAttribute("aria-pressed", "true");
    expect(button(/^3 /)).toHaveAttribute("aria-pressed", "false");
    await user.click(button("Müşteriye Gönder"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent("decideInternalReview")).toEqual([{ id: "tsk_103", versionId: "ver_9", qualityScore: 4, exit: { kind: "send_to_customer" } }]);
    expect(backend.store.findTask("tsk_103")?.status).toBe("client_review");
    expect(toast.success).toHaveBeenCalledWith("Müşteriye gönderildi");
  });

  it("an approval the customer already gave needs a channel and a note", async () => {
    const { user, onClose } = open();
    await user.click(within(dialog()).getByRole("radio", { name: /Müşteri zaten onayladı/ }));
    await user.click(button(/^5 /));
    expect(button("Onayla")).toBeDisabled();
    await choose(user, "Onayın geldiği kanal", "WhatsApp");
    expect(button("Onayla")).toBeDisabled();
    await user.type(within(dialog()).getByLabelText("Müşterinin cevabı"), "  Sesli mesajla onayladı ");
    await user.click(button("Onayla"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent("decideInternalReview")[0]).toEqual({
      id: "tsk_103",
      versionId: "ver_9",
      qualityScore: 5,
      exit: { kind: "customer_already_approved", evidence: { channel: "whatsapp", note: "Sesli mesajla onayladı" } },
    });
  });

  it("without a customer: one exit, no choice, the note, and the reason other needs a text", async () => {
    const { user } = open({ taskId: "tsk_104", versionId: "ver_x", exits: decisionExits(true), noCustomer: true });
    expect(within(dialog()).queryByRole("radiogroup")).toBeNull();
    expect(within(dialog()).getByText("İşi puanlayın ve müşteriye sormadan onaylayın.")).toBeInTheDocument();
    expect(
      within(dialog()).getByText("Bu iş bir projeye bağlı değil, soracak bir müşterisi yok: müşteriye sorulmadan onaylanır."),
    ).toBeInTheDocument();
    await user.click(button(/^2 /));
    expect(button("Onayla")).toBeDisabled();
    await choose(user, "Neden", "Başka bir neden");
    expect(within(dialog()).getByLabelText("Neden müşteriye sorulmadı?")).toBeInTheDocument();
    expect(button("Onayla")).toBeDisabled();
    await user.type(within(dialog()).getByLabelText("Neden müşteriye sorulmadı?"), "   ");
    expect(button("Onayla")).toBeDisabled();
    await user.type(within(dialog()).getByLabelText("Neden müşteriye sorulmadı?"), "Sözleşme gereği");
    expect(button("Onayla")).toBeEnabled();
  });

  it("a house project starts with the agency's reason and may leave the note empty", async () => {
    const { user, onClose } = open({ taskId: "tsk_104", exits: decisionExits(true), noCustomer: true, isHouseProject: true });
    expect(
      within(dialog()).getByText("Bu iş ajansın kendi hesabına ait: müşteriye gönderilmez, müşteriye sorulmadan onaylanır."),
    ).toBeInTheDocument();
    expect(within(dialog()).getByRole("combobox", { name: "Neden" })).toHaveTextContent("Ajansın kendi hesabı");
    expect(within(dialog()).getByLabelText("Not (isteğe bağlı)")).toBeInTheDocument();
    await user.click(button(/^3 /));
    await user.click(button("Onayla"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent("decideInternalReview")[0]).toEqual({
      id: "tsk_104",
      versionId: "ver_9",
      qualityScore: 3,
      exit: { kind: "approve_without_asking", reason: "agency_account" },
    });
  });

  it("without a version id: the warning shows and the button never enables", async () => {
    const { user } = open({ versionId: null });
    expect(within(dialog()).getByRole("alert")).toHaveTextContent(
      "Bu iş sürümsüz teslim edilmiş; karar için işi Devam Ediyor'a alıp yeniden teslim edin.",
    );
    await user.click(button(/^1 /));
    expect(button("Müşteriye Gönder")).toBeDisabled();
  });

  it("a failed send keeps the dialog open with its choices and tells why", async () => {
    const { user, onClose } = open({ taskId: "tsk_missing" });
    await user.click(within(dialog()).getByRole("radio", { name: /Müşteriye sormadan onayla/ }));
    await choose(user, "Neden", "Müşteri bu iş için onay istemiyor");
    await user.type(within(dialog()).getByLabelText("Not (isteğe bağlı)"), "Telefonda söyledi");
    await user.click(button(/^4 /));
    await user.click(button("Onayla"));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Karar kaydedilemedi", { description: "Görev bulunamadı" }));
    expect(onClose).not.toHaveBeenCalled();
    expect(within(dialog()).getByLabelText("Not (isteğe bağlı)")).toHaveValue("Telefonda söyledi");
    expect(button(/^4 /)).toHaveAttribute("aria-pressed", "true");
    expect(button("Onayla")).toBeEnabled();
  });

  it("starts afresh each time it opens", async () => {
    const { user, rerender, props } = open();
    await user.click(button(/^4 /));
    rerender(<ReviewDialog {...props} mode={null} />);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    rerender(<ReviewDialog {...props} mode="decide" />);
    expect(await screen.findByRole("dialog")).toBeInTheDocument();
    expect(button(/^4 /)).toHaveAttribute("aria-pressed", "false");
  });
});

describe("relayed approval", () => {
  it.each<[string, string | null, Record<string, unknown>]>([
    ["with a version id", "ver_7", { versionId: "ver_7" }],
    ["without a version id: no versionId key at all", null, {}],
  ])("%s", async (_name, versionId, extra) => {
    const { user, onClose } = open({ mode: "relay-approval", taskId: "tsk_102", versionId });
    expect(within(dialog()).getByText("Müşteri Adına Onayla")).toBeInTheDocument();
    expect(button("Onayla")).toBeDisabled();
    await user.type(within(dialog()).getByPlaceholderText("Müşterinin onayını nasıl ve ne zaman verdiğini not edin"), "E-postayla onay");
    expect(button("Onayla")).toBeDisabled();
    await choose(user, "Onayın geldiği kanal", "E-posta");
    await user.click(button("Onayla"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent("approveOnBehalfOfClient")).toEqual([{ id: "tsk_102", evidence: { channel: "email", note: "E-postayla onay" }, ...extra }]);
    expect(toast.success).toHaveBeenCalledWith("Müşteri onayı işlendi");
  });

  it("offers only the four channels, in order", async () => {
    const { user } = open({ mode: "relay-approval" });
    await user.click(within(dialog()).getByRole("combobox", { name: "Onayın geldiği kanal" }));
    const options = await screen.findAllByRole("option");
    expect(options.map((option) => option.textContent)).toEqual(["WhatsApp", "Telefon", "E-posta", "Yüz yüze"]);
  });
});

describe("revision request", () => {
  it("staff alone: a note, trimmed, through the staff request", async () => {
    const { user, onClose } = open({ mode: "revision", taskId: "tsk_103", requestRevision: true, relayRevision: false });
    expect(within(dialog()).queryByText("Düzeltmeyi kim istiyor?")).toBeNull();
    expect(within(dialog()).getByText("Not, göreve yorum olarak eklenir ve atanan kişiye bildirim gider.")).toBeInTheDocument();
    expect(button("Düzeltme Talebini Gönder")).toBeDisabled();
    await user.type(within(dialog()).getByLabelText("Düzeltme notu"), "   ");
    expect(button("Düzeltme Talebini Gönder")).toBeDisabled();
    await user.type(within(dialog()).getByLabelText("Düzeltme notu"), "Başlık kısalsın ");
    await user.click(button("Düzeltme Talebini Gönder"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent("requestRevision")).toEqual([{ id: "tsk_103", note: "Başlık kısalsın" }]);
    expect(sent("requestRevisionOnBehalfOfClient")).toEqual([]);
  });

  it("relaying alone: relayed mode without the choice, with evidence and the version", async () => {
    const { user, onClose } = open({ mode: "revision", taskId: "tsk_102", versionId: "ver_7", requestRevision: false, relayRevision: true });
    expect(within(dialog()).queryByText("Düzeltmeyi kim istiyor?")).toBeNull();
    expect(
      within(dialog()).getByText("Müşterinin başka bir kanaldan istediği düzeltmeyi, geldiği kanal ve notuyla işleyin."),
    ).toBeInTheDocument();
    await choose(user, "İsteğin geldiği kanal", "Telefon");
    await user.type(within(dialog()).getByLabelText("Müşterinin isteği"), "Renkler daha sıcak olsun");
    await user.click(button("Düzeltme Talebini Gönder"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent("requestRevisionOnBehalfOfClient")).toEqual([
      { id: "tsk_102", evidence: { channel: "phone", note: "Renkler daha sıcak olsun" }, versionId: "ver_7" },
    ]);
  });

  it("both possible: starts as the team and switches to the customer's request", async () => {
    const { user } = open({ mode: "revision", requestRevision: true, relayRevision: true });
    const who = within(dialog()).getByRole("radiogroup", { name: "Düzeltmeyi kim istiyor?" });
    expect(within(who).getByRole("radio", { name: "Ekip düzeltiyor" })).toBeChecked();
    expect(within(dialog()).getByLabelText("Düzeltme notu")).toBeInTheDocument();
    await user.click(within(who).getByRole("radio", { name: "Müşteri istedi" }));
    expect(within(dialog()).queryByLabelText("Düzeltme notu")).toBeNull();
    expect(within(dialog()).getByRole("combobox", { name: "İsteğin geldiği kanal" })).toBeInTheDocument();
  });
});

describe("focus on opening", () => {
  it.each<[ReviewDialogProps["mode"]]>([["decide"], ["relay-approval"], ["revision"]])(
    "the %s dialog's first control takes the focus and shows its ring until the focus moves on",
    async (mode) => {
      const { user } = open({ mode, relayRevision: true });
      await screen.findByRole("dialog");
      await waitFor(() => expect(dialog()).toContainElement(document.activeElement as HTMLElement));
      const first = document.activeElement as HTMLElement;
      expect(first).not.toHaveAttribute("data-slot", "dialog-close");
      // An opening by mouse would not light :focus-visible; this mark draws the ring anyway.
      expect(first).toHaveAttribute("data-open-focus");
      await user.tab();
      expect(document.activeElement).not.toBe(first);
      expect(first).not.toHaveAttribute("data-open-focus");
    },
  );
});
