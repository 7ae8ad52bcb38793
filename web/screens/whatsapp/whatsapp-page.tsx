import * as React from "react";
import { ArrowDown, ArrowLeft, Building2, Check, CheckCheck, Clock, Image as ImageIcon, Link2, MessageCircle, Send, User, XCircle } from "lucide-react";
import type { WhatsappMessage } from "@/contract/whatsapp";
import { Badge } from "@/ui/badge";
import { Button } from "@/ui/button";
import { Card } from "@/ui/card";
import { cn } from "@/ui/cn";
import { CountBadge } from "@/ui/count-badge";
import { ErrorState } from "@/ui/error-state";
import { formatTime } from "@/ui/format";
import { Input } from "@/ui/input";
import { usePageWidth } from "@/ui/page-width";
import { ListSkeleton, Skeleton } from "@/ui/skeleton";
import { findByAttribute, focusableHeadingClass, useFocusOnAppear, useReturnFocus } from "@/ui/view-focus";
import {
  formatConversationTime,
  replyWindowOpen,
  useSendWhatsappReply,
  useStickToBottom,
  useWhatsappConversations,
  useWhatsappMessages,
  type WhatsappConversation,
} from "./whatsapp-hooks";

export function MessageStatusIcon({ status }: { status: string | null | undefined }) {
  switch (status) {
    case "read":
      return <CheckCheck className="size-3.5 text-info" aria-label="Okundu" role="img" data-status="read" />;
    case "delivered":
      return <CheckCheck className="size-3.5 text-muted-foreground" aria-label="İletildi" role="img" data-status="delivered" />;
    case "sent":
      return <Check className="size-3.5 text-muted-foreground" aria-label="Gönderildi" role="img" data-status="sent" />;
    case "failed":
      return <XCircle className="size-3.5 text-destructive" aria-label="Gönderilemedi" role="img" data-status="failed" />;
    case "queued":
      return <Clock className="size-3.5 text-muted-foreground" aria-label="Sırada" role="img" data-status="queued" />;
    default:
      return null;
  }
}

export function lastMessageText(c: Pick<WhatsappConversation, "lastContent" | "lastDirection">): string {
  if (c.lastContent) return c.lastContent;
  return c.lastDirection === "outbound" ? "Şablon mesaj" : "Medya";
}

export function messageText(m: WhatsappMessage): string {
  if (m.content) return m.content;
  if (m.messageType === "template") return `Şablon: ${m.templateName || "template"}`;
  return "Medya";
}

export function WhatsappInboxPage() {
  const conversations = useWhatsappConversations();
  const [selectedId, setSelectedId] = React.useState<string | null>(null);
  const [reply, setReply] = React.useState("");
  // Taken once: the window is judged against the moment the page first rendered.
  const [reference] = React.useState(() => Date.now());
  const list = conversations.data ?? [];

  // Narrow (a small window or a large zoom), one pane shows at a time.
  const width = usePageWidth();
  const onePane = width < 640;
  const [threadShown, setThreadShown] = React.useState(false);
  const [focusThread, setFocusThread] = React.useState(false);
  const listRef = React.useRef<HTMLDivElement>(null);
  const listVisible = !onePane || !threadShown || !selectedId;
  const rememberRow = useReturnFocus(listVisible, (id) => findByAttribute(listRef.current, "data-conversation-id", id));

  // Reopening the same conversation in a narrow page shows its pane afresh, heading focused.
  const [openings, setOpenings] = React.useState(0);
  const select = (id: string) => {
    rememberRow(id);
    setThreadShown(true);
    if (id === selectedId) {
      if (onePane) {
        setFocusThread(true);
        setOpenings((n) => n + 1);
      }
      return;
    }
    setFocusThread(true);
    setSelectedId(id);
    setReply("");
  };

  return (
    <div className={cn("flex h-full min-h-0 gap-4", onePane ? "p-3" : "p-6")}>
      <Card
        size="sm"
        ref={listRef}
        data-pane="list"
        className={cn("shrink-0 gap-2 px-2", onePane ? "w-full" : width < 896 ? "w-60" : "w-80", !listVisible && "hidden")}
      >
        <h2 className="px-2 text-sm font-semibold">Konuşmalar ({list.length})</h2>
        <div className="flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto">
          {conversations.isLoading ? (
            <ListSkeleton count={6} />
          ) : conversations.isError ? (
            <ErrorState onRetry={() => void conversations.refetch()} retrying={conversations.isFetching} />
          ) : list.length === 0 ? (
            <div className="flex flex-col items-center gap-2 py-12 text-muted-foreground">
              <MessageCircle className="size-10" aria-hidden />
              <p className="text-sm">Henüz konuşma yok</p>
            </div>
          ) : (
            list.map((c) => (
              <button
                key={c.id}
                type="button"
                data-slot="wa-conversation"
                data-conversation-id={c.id}
                aria-current={c.id === selectedId ? "true" : undefined}
                onClick={() => select(c.id)}
                className={cn(
                  "flex w-full flex-col gap-0.5 rounded-md px-2.5 py-2 text-left transition-colors",
                  c.id === selectedId ? "bg-accent" : "hover:bg-muted",
                )}
              >
                <span className="flex items-center gap-2">
                  <span className="truncate text-sm font-medium">{c.contactName}</span>
                  <CountBadge count={c.unreadCount} max={99} tone="success" size="sm" />
                  <span className="ml-auto shrink-0 text-xs text-muted-foreground">
                    {formatConversationTime(c.lastMessageAt)}
                  </span>
                </span>
                {c.customerName && <span className="truncate text-xs text-muted-foreground">{c.customerName}</span>}
                <span className={cn("flex items-center gap-1 truncate text-xs", c.unreadCount > 0 ? "font-semibold" : "text-muted-foreground")}>
                  {c.lastDirection === "outbound" && (
                    <>
                      <MessageStatusIcon status={c.lastStatus} />
                      <span>Sen: </span>
                    </>
                  )}
                  <span className="truncate">{lastMessageText(c)}</span>
                </span>
              </button>
            ))
          )}
        </div>
      </Card>
      <Card size="sm" data-pane="thread" className={cn("min-w-0 flex-1 gap-0 py-0", onePane && listVisible && "hidden")}>
        {selectedId ? (
          <Thread
            key={`${selectedId}:${openings}`}
            conversationId={selectedId}
            reference={reference}
            reply={reply}
            setReply={setReply}
            focusHeading={focusThread}
            onBack={onePane ? () => setThreadShown(false) : undefined}
          />
        ) : (
          <div className="flex flex-1 flex-col items-center justify-center gap-2 text-muted-foreground">
            <MessageCircle className="size-10" aria-hidden />
            <p className="text-sm">Bir konuşma seçin</p>
          </div>
        )}
      </Card>
    </div>
  );
}

function Thread({
  conversationId,
  reference,
  reply,
  setReply,
  focusHeading,
  onBack,
}: {
  conversationId: string;
  reference: number;
  reply: string;
  setReply: (text: string) => void;
  // Chosen by the user: the contact's name takes the focus once it shows.
  focusHeading: boolean;
  // Shown alone in a narrow page: the way back to the list.
  onBack?: () => void;
}) {
  const headingRef = useFocusOnAppear<HTMLHeadingElement>(focusHeading);
  const thread = useWhatsappMessages(conversationId);
  const send = useSendWhatsappReply();
  const { scrollRef, contentRef, isAtBottom, scrollToBottom } = useStickToBottom();

  if (!thread.data) {
    return (
      <div className="space-y-3 p-4">
        <Skeleton className="h-6 w-1/3" />
        <Skeleton className="h-16 w-2/3" />
        <Skeleton className="ml-auto h-16 w-1/2" />
      </div>
    );
  }
  const { conversation, messages } = thread.data;
  const open = replyWindowOpen(conversation.lastCustomerMessageAt, reference);
  const trimmed = reply.trim();

  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    if (!trimmed || send.isPending) return;
    send.mutate(
      { conversationId, message: trimmed },
      {
        onSuccess: () => {
          setReply("");
          scrollToBottom("auto");
        },
      },
    );
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <header className="flex flex-wrap items-center gap-3 border-b px-4 py-3">
        {onBack && (
          <Button variant="ghost" size="icon-sm" aria-label="Konuşma listesine dön" onClick={onBack}>
            <ArrowLeft aria-hidden />
          </Button>
        )}
        <h2 ref={headingRef} tabIndex={-1} className={cn("flex min-w-0 items-center gap-1.5 text-base font-medium", focusableHeadingClass)}>
          <User className="size-4 shrink-0" aria-hidden />
          {conversation.contactName}
        </h2>
        {conversation.customerName && (
          <span className="flex items-center gap-1.5 text-sm text-muted-foreground">
            <Building2 className="size-4" aria-hidden />
            {conversation.customerName}
          </span>
        )}
        {open && <Badge className="bg-success text-success-foreground">24h Aktif</Badge>}
        {!conversation.isOptedIn && <Badge variant="destructive">Opt-out</Badge>}
      </header>
      <div className="relative min-h-0 flex-1">
        <div
          ref={scrollRef}
          role="log"
          aria-label="Mesajlar"
          tabIndex={0}
          className="h-full overflow-y-auto px-4 py-3 outline-none"
        >
          <div ref={(node) => void (contentRef.current = node)} className="flex flex-col gap-2">
            {messages.map((m) => {
              const outbound = m.direction === "outbound";
              return (
                <div
                  key={m.id}
                  data-slot="wa-message"
                  data-direction={outbound ? "outbound" : "inbound"}
                  className={cn(
                    "max-w-[85%] rounded-lg px-3 py-2 text-sm [overflow-wrap:anywhere]",
                    outbound ? "self-end bg-success/15" : "self-start bg-muted",
                  )}
                >
                  {m.taskId && m.taskTitle && (
                    <p className="mb-1 flex items-center gap-1 text-xs text-muted-foreground">
                      <Link2 className="size-3" aria-hidden />
                      {m.taskTitle}
                    </p>
                  )}
                  <p className="flex items-center gap-1 whitespace-pre-wrap">
                    {!m.content && m.messageType !== "template" && <ImageIcon className="size-4" aria-hidden />}
                    {messageText(m)}
                  </p>
                  <p className="mt-1 flex items-center justify-end gap-1 text-[11px] text-muted-foreground">
                    {formatTime(m.createdAt)}
                    {outbound && <MessageStatusIcon status={m.status} />}
                  </p>
                </div>
              );
            })}
          </div>
        </div>
        {!isAtBottom && (
          <Button
            size="icon-sm"
            variant="outline"
            className="absolute right-4 bottom-3 rounded-full"
            aria-label="En son mesaja in"
            onClick={() => scrollToBottom("smooth")}
          >
            <ArrowDown aria-hidden />
          </Button>
        )}
      </div>
      <footer className="border-t px-4 py-3">
        {open ? (
          <form className="flex gap-2" onSubmit={submit}>
            <Input
              value={reply}
              onChange={(e) => setReply(e.target.value)}
              placeholder="Mesaj yaz..."
              aria-label="Mesaj yaz..."
              disabled={send.isPending}
            />
            <Button type="submit" size="icon" aria-label="Mesajı gönder" disabled={send.isPending || !trimmed}>
              <Send aria-hidden />
            </Button>
          </form>
        ) : (
          <p className="text-center text-sm text-muted-foreground">24 saat session penceresi kapandı</p>
        )}
      </footer>
    </div>
  );
}
