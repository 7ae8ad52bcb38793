// The review dialogs of a task: the internal decision with its quality score,
// an approval relayed for the customer, and a revision request.
import * as React from "react";
import { TriangleAlert } from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Label,
  RadioGroup,
  RadioGroupItem,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
  Spinner,
  Textarea,
} from "@/ui";
import {
  qualityScores,
  useApproveOnBehalfOfClient,
  useDecideInternalReview,
  useRequestRevision,
  useRequestRevisionOnBehalfOfClient,
} from "@/tasks";
import {
  OFFERED_CHANNELS,
  WAIVE_REASONS,
  approvalChannelLabel,
  buildDecisionExit,
  buildEvidence,
  decisionExitTexts,
  initialDecision,
  isOfferedChannel,
  waiveReasonLabel,
  type DecisionForm,
  type ExitKind,
  type OfferedChannel,
  type ReviewDialogMode,
  type WaiveReason,
} from "./review-rules";

export interface ReviewDialogProps {
  mode: ReviewDialogMode | null;
  onClose: () => void;
  taskId: string;
  versionId: string | null;
  exits: readonly ExitKind[];
  noCustomer: boolean;
  isHouseProject: boolean;
  requestRevision: boolean;
  relayRevision: boolean;
}

const TABBABLE = "button, input, select, textarea, a[href], [tabindex]";

// The dialog opens from a mouse click as often as from a key, and after a click
// the browser keeps :focus-visible off, so the control that takes the focus
// would show nothing. Its mark draws the ring until the focus moves on.
function focusFirstControl(event: Event) {
  const content = event.currentTarget;
  if (!(content instanceof HTMLElement)) return;
  const first = Array.from(content.querySelectorAll<HTMLElement>(TABBABLE)).find(
    (element) => element.tabIndex >= 0 && !element.matches(":disabled") && element.dataset.slot !== "dialog-close",
  );
  if (!first) return;
  event.preventDefault();
  first.focus({ preventScroll: true });
  // A radio group hands the focus on to its chosen item: mark where it landed.
  const focused = document.activeElement;
  if (!(focused instanceof HTMLElement) || !content.contains(focused)) return;
  focused.dataset.openFocus = "";
  focused.addEventListener("blur", () => delete focused.dataset.openFocus, { once: true });
}

export function ReviewDialog({ mode, onClose, ...rest }: ReviewDialogProps) {
  return (
    <Dialog open={mode !== null} onOpenChange={(open) => !open && onClose()}>
      {mode !== null && (
        // The content mounts afresh on every opening, so each form starts empty.
        <DialogContent
          data-slot="review-dialog"
          data-mode={mode}
          onOpenAutoFocus={focusFirstControl}
          className="max-h-[min(90vh,calc(100%-2rem))] overflow-y-auto max-w-[min(32rem,calc(100%-2rem))] [&_[data-open-focus]]:border-ring [&_[data-open-focus]]:ring-[3px] [&_[data-open-focus]]:ring-ring/50 [&_[data-open-focus]]:outline-none"
        >
          {mode === "decide" && <DecideReviewDialog onDone={onClose} {...rest} />}
          {mode === "relay-approval" && <RelayApprovalDialog onDone={onClose} taskId={rest.taskId} versionId={rest.versionId} />}
          {mode === "revision" && <RevisionDialog onDone={onClose} {...rest} />}
        </DialogContent>
      )}
    </Dialog>
  );
}

function FieldBlock({ label, htmlFor, children }: { label: string; htmlFor?: string; children: React.ReactNode }) {
  return (
    <div data-slot="field" className="grid gap-2">
      <Label htmlFor={htmlFor}>{label}</Label>
      {children}
    </div>
  );
}

export function EvidenceFields({
  channelLabel,
  noteLabel,
  placeholder,
  channel,
  note,
  onChannelChange,
  onNoteChange,
  disabled = false,
}: {
  channelLabel: string;
  noteLabel: string;
  placeholder: string;
  channel: OfferedChannel | null;
  note: string;
  onChannelChange: (channel: OfferedChannel) => void;
  onNoteChange: (note: string) => void;
  disabled?: boolean;
}) {
  const id = React.useId();
  return (
    <div data-slot="evidence-fields" className="grid gap-4">
      <FieldBlock label={channelLabel} htmlFor={`${id}-channel`}>
        <Select
          value={channel ?? ""}
          onValueChange={(value) => isOfferedChannel(value) && onChannelChange(value)}
          disabled={disabled}
        >
          <SelectTrigger id={`${id}-channel`} className="w-full" data-slot="evidence-channel">
            <SelectValue placeholder="Kanal seçin" />
          </SelectTrigger>
          <SelectContent>
            {OFFERED_CHANNELS.map((key) => (
              <SelectItem key={key} value={key}>
                {approvalChannelLabel(key)}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </FieldBlock>
      <FieldBlock label={noteLabel} htmlFor={`${id}-note`}>
        <Textarea
          id={`${id}-note`}
          rows={3}
          value={note}
          placeholder={placeholder}
          disabled={disabled}
          onChange={(event) => onNoteChange(event.target.value)}
        />
      </FieldBlock>
    </div>
  );
}

function SendButton({ pending, children, ...props }: React.ComponentProps<typeof Button> & { pending: boolean }) {
  return (
    <Button {...props}>
      {pending && <Spinner aria-hidden />}
      {children}
    </Button>
  );
}

type DialogBodyProps = Omit<ReviewDialogProps, "mode" | "onClose"> & { onDone: () => void };

export function DecideReviewDialog({ onDone, taskId, versionId, exits, noCustomer, isHouseProject }: DialogBodyProps) {
  const [form, setForm] = React.useState<DecisionForm>(() => initialDecision(exits, isHouseProject));
  const [score, setScore] = React.useState<number | null>(null);
  const decide = useDecideInternalReview();
  const id = React.useId();
  const set = (fields: Partial<DecisionForm>) => setForm((current) => ({ ...current, ...fields }));
  const exit = buildDecisionExit(form);
  const ready = score !== null && exit !== null && versionId !== null && !decide.isPending;

  const send = () => {
    if (!ready) return;
    decide.mutate({ id: taskId, versionId, qualityScore: score, exit }, { onSuccess: onDone });
  };

  return (
    <>
      <DialogHeader>
        <DialogTitle>İç Onay</DialogTitle>
        <DialogDescription>
          {noCustomer
            ? "İşi puanlayın ve müşteriye sormadan onaylayın."
            : "İşi puanlayın ve kararınızı verin: müşteriye gönderin, müşterinin verdiği onayı işleyin ya da müşteriye sormadan onaylayın."}
        </DialogDescription>
      </DialogHeader>

      {versionId === null && (
        <p data-slot="missing-version" role="alert" className="flex items-start gap-2 rounded-md bg-warning/10 p-3 text-sm text-warning">
          <TriangleAlert className="mt-0.5 size-4 shrink-0" aria-hidden />
          Bu iş sürümsüz teslim edilmiş; karar için işi Devam Ediyor'a alıp yeniden teslim edin.
        </p>
      )}

      {noCustomer && (
        <p data-slot="no-customer-note" className="rounded-md bg-muted p-3 text-sm text-muted-foreground">
          {isHouseProject
            ? "Bu iş ajansın kendi hesabına ait: müşteriye gönderilmez, müşteriye sorulmadan onaylanır."
            : "Bu iş bir projeye bağlı değil, soracak bir müşterisi yok: müşteriye sorulmadan onaylanır."}
        </p>
      )}

      {exits.length > 1 && (
        <div role="group" aria-labelledby={`${id}-exit`} className="grid gap-3">
          <p id={`${id}-exit`} className="text-sm font-medium">
            Karar
          </p>
          <RadioGroup value={form.kind} onValueChange={(value) => set({ kind: value as ExitKind })} aria-labelledby={`${id}-exit`}>
            {exits.map((kind) => (
              <label
                key={kind}
                htmlFor={`${id}-${kind}`}
                className="flex cursor-pointer items-start gap-3 rounded-md border p-3 has-data-[state=checked]:border-primary/40 has-data-[state=checked]:bg-primary/5"
              >
                <RadioGroupItem id={`${id}-${kind}`} value={kind} className="mt-0.5" />
                <span className="grid gap-1">
                  <span className="text-sm font-medium">{decisionExitTexts[kind].label}</span>
                  <span className="text-xs text-muted-foreground">{decisionExitTexts[kind].explanation}</span>
                </span>
              </label>
            ))}
          </RadioGroup>
        </div>
      )}

      <div role="group" aria-labelledby={`${id}-score`} className="grid gap-2">
        <p id={`${id}-score`} className="text-sm font-medium">
          İç Kalite Puanı (yalnızca iç)
        </p>
        <div className="grid gap-1.5">
          {qualityScores.map(({ value, label }) => (
            <Button
              key={value}
              type="button"
              size="sm"
              variant={score === value ? "default" : "outline"}
              aria-pressed={score === value}
              className="justify-start"
              onClick={() => setScore(value)}
            >
              <span className="font-semibold tabular-nums">{value}</span>{" "}
              <span className="truncate">{label}</span>
            </Button>
          ))}
        </div>
      </div>

      {form.kind === "customer_already_approved" && (
        <EvidenceFields
          channelLabel="Onayın geldiği kanal"
          noteLabel="Müşterinin cevabı"
          placeholder="Müşterinin onayını nasıl ve ne zaman verdiğini not edin"
          channel={form.channel}
          note={form.evidenceNote}
          onChannelChange={(channel) => set({ channel })}
          onNoteChange={(evidenceNote) => set({ evidenceNote })}
        />
      )}

      {form.kind === "approve_without_asking" && (
        <div className="grid gap-4">
          <FieldBlock label="Neden" htmlFor={`${id}-reason`}>
            <Select value={form.reason ?? ""} onValueChange={(value) => set({ reason: value as WaiveReason })}>
              <SelectTrigger id={`${id}-reason`} className="w-full" data-slot="waive-reason">
                <SelectValue placeholder="Neden seçin" />
              </SelectTrigger>
              <SelectContent>
                {WAIVE_REASONS.map((reason) => (
                  <SelectItem key={reason} value={reason}>
                    {waiveReasonLabel(reason)}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </FieldBlock>
          <FieldBlock label={form.reason === "other" ? "Neden müşteriye sorulmadı?" : "Not (isteğe bağlı)"} htmlFor={`${id}-reason-note`}>
            <Textarea
              id={`${id}-reason-note`}
              rows={3}
              value={form.reasonNote}
              placeholder="Müşteriye neden sorulmadığını yazın"
              onChange={(event) => set({ reasonNote: event.target.value })}
            />
          </FieldBlock>
        </div>
      )}

      <DialogFooter>
        <SendButton pending={decide.isPending} disabled={!ready} onClick={send}>
          {form.kind === "send_to_customer" ? "Müşteriye Gönder" : "Onayla"}
        </SendButton>
      </DialogFooter>
    </>
  );
}

export function RelayApprovalDialog({ onDone, taskId, versionId }: { onDone: () => void; taskId: string; versionId: string | null }) {
  const [channel, setChannel] = React.useState<OfferedChannel | null>(null);
  const [note, setNote] = React.useState("");
  const approve = useApproveOnBehalfOfClient();
  const evidence = buildEvidence(channel, note);
  const ready = evidence !== null && !approve.isPending;

  const send = () => {
    if (!evidence || approve.isPending) return;
    approve.mutate(versionId ? { id: taskId, evidence, versionId } : { id: taskId, evidence }, { onSuccess: onDone });
  };

  return (
    <>
      <DialogHeader>
        <DialogTitle>Müşteri Adına Onayla</DialogTitle>
        <DialogDescription>
          Müşterinin başka bir kanaldan verdiği onayı, geldiği kanal ve notuyla işleyin. İş Onaylandı'ya geçer ve müşteriye bildirilir.
        </DialogDescription>
      </DialogHeader>
      <EvidenceFields
        channelLabel="Onayın geldiği kanal"
        noteLabel="Müşterinin cevabı"
        placeholder="Müşterinin onayını nasıl ve ne zaman verdiğini not edin"
        channel={channel}
        note={note}
        onChannelChange={setChannel}
        onNoteChange={setNote}
      />
      <DialogFooter>
        <SendButton pending={approve.isPending} disabled={!ready} onClick={send}>
          Onayla
        </SendButton>
      </DialogFooter>
    </>
  );
}

type Requester = "team" | "customer";

export function RevisionDialog({ onDone, taskId, versionId, requestRevision, relayRevision }: DialogBodyProps) {
  const [requester, setRequester] = React.useState<Requester>(requestRevision ? "team" : "customer");
  const [channel, setChannel] = React.useState<OfferedChannel | null>(null);
  const [evidenceNote, setEvidenceNote] = React.useState("");
  const [note, setNote] = React.useState("");
  const staff = useRequestRevision();
  const relay = useRequestRevisionOnBehalfOfClient();
  const id = React.useId();

  const relayed = requester === "customer" && relayRevision;
  const evidence = buildEvidence(channel, evidenceNote);
  const pending = staff.isPending || relay.isPending;
  const ready = !pending && (relayed ? evidence !== null : note.trim() !== "");

  const send = () => {
    if (!ready) return;
    if (relayed) {
      if (!evidence) return;
      relay.mutate(versionId ? { id: taskId, evidence, versionId } : { id: taskId, evidence }, { onSuccess: onDone });
    } else {
      staff.mutate({ id: taskId, note: note.trim() }, { onSuccess: onDone });
    }
  };

  return (
    <>
      <DialogHeader>
        <DialogTitle>Düzeltme İste</DialogTitle>
        <DialogDescription>
          {relayed
            ? "Müşterinin başka bir kanaldan istediği düzeltmeyi, geldiği kanal ve notuyla işleyin."
            : "Not, göreve yorum olarak eklenir ve atanan kişiye bildirim gider."}
        </DialogDescription>
      </DialogHeader>

      {requestRevision && relayRevision && (
        <div role="group" aria-labelledby={`${id}-who`} className="grid gap-3">
          <p id={`${id}-who`} className="text-sm font-medium">
            Düzeltmeyi kim istiyor?
          </p>
          <RadioGroup
            value={requester}
            onValueChange={(value) => setRequester(value as Requester)}
            aria-labelledby={`${id}-who`}
            className="flex flex-wrap gap-4"
          >
            {(
              [
                ["team", "Ekip düzeltiyor"],
                ["customer", "Müşteri istedi"],
              ] as const
            ).map(([value, label]) => (
              <label key={value} htmlFor={`${id}-${value}`} className="flex cursor-pointer items-center gap-2 text-sm">
                <RadioGroupItem id={`${id}-${value}`} value={value} />
                {label}
              </label>
            ))}
          </RadioGroup>
        </div>
      )}

      {relayed ? (
        <EvidenceFields
          channelLabel="İsteğin geldiği kanal"
          noteLabel="Müşterinin isteği"
          placeholder="Müşterinin ne istediğini not edin"
          channel={channel}
          note={evidenceNote}
          onChannelChange={setChannel}
          onNoteChange={setEvidenceNote}
        />
      ) : (
        <FieldBlock label="Düzeltme notu" htmlFor={`${id}-note`}>
          <Textarea
            id={`${id}-note`}
            rows={4}
            value={note}
            placeholder="Neyin düzeltilmesi gerekiyor?"
            onChange={(event) => setNote(event.target.value)}
          />
        </FieldBlock>
      )}

      <DialogFooter>
        <SendButton pending={pending} variant="outline" disabled={!ready} onClick={send}>
          Düzeltme Talebini Gönder
        </SendButton>
      </DialogFooter>
    </>
  );
}
