import * as React from "react";
import { useChat } from "@ai-sdk/react";
import type { UIMessage } from "ai";
import { useQueryClient } from "@tanstack/react-query";
import {
  ArrowDown,
  Check,
  ChevronDown,
  Copy,
  Loader2,
  PanelLeftClose,
  PanelLeftOpen,
  Pencil,
  Plus,
  RefreshCw,
  Send,
  Square,
  Trash2,
  Wrench,
} from "lucide-react";
import { useAuth } from "@/session/use-auth";
import { getRpcToken } from "@/session/rpc";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuGroup,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuTrigger,
} from "@/ui/dropdown-menu";
import { describeError } from "@/ui/format";
import { Input } from "@/ui/input";
import { Markdown } from "@/ui/markdown";
import { usePageWidth } from "@/ui/page-width";
import { Skeleton } from "@/ui/skeleton";
import { toast } from "@/ui/toaster";
import { useStableCallback } from "@/ui/use-stable-callback";
import { useStickToBottom } from "../whatsapp/whatsapp-hooks";
import {
  conversationKey,
  conversationListKey,
  useAiConversation,
  useAiConversations,
  useCreateAiConversation,
  useRemoveAiConversation,
  useUpdateAiConversation,
} from "./ai-hooks";
import { createChatTransport } from "./chat-transport";
import {
  isBusy,
  joinedText,
  messageSources,
  storedToUiMessages,
  submittableText,
  toolChip,
  type ChatStatus,
} from "./chat-rules";
import { chatModels, DEFAULT_MODEL_ID, modelName, normalizeModelId, providerLabels, providerOrder } from "./models";

const NO_CONVERSATIONS: ConversationRow[] = [];

export const suggestions = ["Bugünkü görevlerim neler?", "Aktif projeleri listele", "Bu ayki faturalar", "Son 7 günlük mesaim"];

export function AssistantChatPage() {
  const { apiUrl } = useAuth();
  const queryClient = useQueryClient();
  const [activeId, setActiveId] = React.useState<string | null>(null);
  const [input, setInput] = React.useState("");
  const [model, setModel] = React.useState(DEFAULT_MODEL_ID);
  const [sidebarOpen, setSidebarOpen] = React.useState(true);
  // Narrow (a small window or a large zoom), the conversation list takes the
  // chat's place when asked for, and leaves again once a chat is chosen.
  const narrow = usePageWidth() < 640;
  const [listAsked, setListAsked] = React.useState(false);
  const listShown = narrow ? listAsked : sidebarOpen;
  const [editing, setEditing] = React.useState<{ id: string; title: string } | null>(null);
  const inputRef = React.useRef<HTMLTextAreaElement | null>(null);
  const activeRef = React.useRef<string | null>(null);
  activeRef.current = activeId;

  const transport = React.useMemo(() => createChatTransport({ apiUrl, getToken: getRpcToken }), [apiUrl]);
  const chat = useChat({
    transport,
    onFinish: () => {
      const id = activeRef.current;
      if (id) void queryClient.invalidateQueries({ queryKey: conversationKey(id) });
      void queryClient.invalidateQueries({ queryKey: conversationListKey() });
      inputRef.current?.focus();
    },
    onError: (error) => toast.error(describeError(error, "Bir hata oluştu")),
  });
  const status = chat.status as ChatStatus;
  const busy = isBusy(status);

  const conversations = useAiConversations();
  const conversation = useAiConversation(activeId);
  const create = useCreateAiConversation();
  const update = useUpdateAiConversation();
  const remove = useRemoveAiConversation();

  // Stored messages replace the shown ones whenever the conversation or its data changes while idle.
  const applied = React.useRef<string>("");
  const { setMessages } = chat;
  React.useEffect(() => {
    if (busy) return;
    const pair = `${activeId ?? ""}|${conversation.dataUpdatedAt}`;
    if (pair === applied.current) return;
    applied.current = pair;
    const data = activeId ? conversation.data : undefined;
    setMessages(data ? storedToUiMessages(data.messages) : []);
    const stored = normalizeModelId(data?.conversation.model);
    if (stored) setModel(stored);
  }, [busy, activeId, conversation.data, conversation.dataUpdatedAt, setMessages]);

  // Stable, so that the memoised list and sidebar stay as they are while the
  // composer changes with every key.
  const sendText = useStableCallback(async (text: string) => {
    let id = activeId;
    if (!id) {
      try {
        id = (await create.mutateAsync({ model })).id;
      } catch {
        return; // the mutation told the user
      }
      setActiveId(id);
      activeRef.current = id;
      applied.current = `${id}|0`;
    }
    void chat.sendMessage({ text }, { body: { conversationId: id, modelId: model } });
  });
  const suggest = useStableCallback((text: string) => void sendText(text));

  const submit = () => {
    const text = submittableText(input, status);
    if (text === null) return;
    setInput("");
    void sendText(text);
  };

  // The page's effects pause while the shell shows another page, so this
  // listener only hears keys while the assistant is on screen.
  React.useEffect(() => {
    if (!busy) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      void chat.stop();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [busy, chat]);

  const selectConversation = useStableCallback((id: string) => {
    setListAsked(false);
    if (id === activeId) return;
    if (busy) void chat.stop();
    setActiveId(id);
  });
  const newChat = useStableCallback(() => {
    setListAsked(false);
    if (busy) void chat.stop();
    setActiveId(null);
    chat.setMessages([]);
    setInput("");
  });
  const changeModel = useStableCallback((id: string) => {
    setModel(id);
    if (activeId) update.mutate({ id: activeId, model: id });
  });
  const closeSidebar = React.useCallback(() => {
    setSidebarOpen(false);
    setListAsked(false);
  }, []);
  const openSidebar = () => (narrow ? setListAsked(true) : setSidebarOpen(true));
  const renameConversation = React.useCallback((c: ConversationRow) => setEditing({ id: c.id, title: c.title }), []);
  const removeConversation = useStableCallback((c: ConversationRow) => {
    const { id } = c;
    remove.mutate(
      { id },
      {
        onSuccess: () => {
          if (id === activeRef.current) {
            setActiveId(null);
            chat.setMessages([]);
          }
        },
      },
    );
  });
  const saveTitle = () => {
    if (!editing) return;
    const title = editing.title.trim();
    const current = conversations.data?.find((c) => c.id === editing.id)?.title ?? "";
    setEditing(null);
    if (!title || title === current) return;
    update.mutate({ id: editing.id, title }, { onSuccess: () => toast.success("Sohbet adı güncellendi") });
  };

  // Offered on the last answer only; the request names the answer it replaces.
  const regenerate = useStableCallback(() => {
    const last = chat.messages[chat.messages.length - 1];
    void chat.regenerate({
      ...(last?.role === "assistant" ? { messageId: last.id } : {}),
      body: { conversationId: activeId, modelId: model },
    });
  });

  // Narrow, the picker takes a row of its own above the message box, so neither squeezes the other.
  const picker = <ModelPicker value={model} onChange={changeModel} disabled={busy} fill={narrow} />;

  return (
    <div className="flex h-full min-h-0" data-slot="assistant-page">
      <ChatSidebar
        open={listShown}
        fill={narrow}
        onClose={closeSidebar}
        onNew={newChat}
        loading={conversations.isLoading}
        conversations={conversations.data ?? NO_CONVERSATIONS}
        activeId={activeId}
        onSelect={selectConversation}
        onRename={renameConversation}
        onDelete={removeConversation}
      />
      <div data-pane="chat" className={cn("flex min-w-0 flex-1 flex-col", narrow && listShown && "hidden")}>
        <header className="flex h-14 shrink-0 items-center gap-2 border-b px-4">
          {!listShown && (
            <>
              <Button variant="ghost" size="icon-sm" aria-label="Kenar çubuğunu aç" onClick={openSidebar}>
                <PanelLeftOpen aria-hidden />
              </Button>
              <Button variant="ghost" size="icon-sm" aria-label="Yeni sohbet" onClick={newChat}>
                <Plus aria-hidden />
              </Button>
            </>
          )}
          <h1 className="text-base font-semibold">AI Asistan</h1>
        </header>
        <ChatMessageList
          messages={chat.messages}
          status={status}
          empty={!activeId && chat.messages.length === 0 && !busy}
          onSuggestion={suggest}
          onRegenerate={regenerate}
        />
        <ChatInput
          ref={inputRef}
          value={input}
          onChange={setInput}
          onSubmit={submit}
          onStop={() => void chat.stop()}
          busy={busy}
          picker={picker}
        />
      </div>
      <Dialog open={editing !== null} onOpenChange={(open) => !open && setEditing(null)}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Sohbeti yeniden adlandır</DialogTitle>
          </DialogHeader>
          <Input
            value={editing?.title ?? ""}
            maxLength={200}
            placeholder="Sohbet başlığı"
            autoFocus
            onChange={(e) => setEditing((current) => current && { ...current, title: e.target.value })}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                saveTitle();
              }
            }}
          />
          <DialogFooter>
            <Button variant="outline" onClick={() => setEditing(null)}>
              İptal
            </Button>
            <Button onClick={saveTitle} disabled={!editing?.title.trim()}>
              Kaydet
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </div>
  );
}

interface ConversationRow {
  id: string;
  title: string;
}

export const ChatSidebar = React.memo(function ChatSidebar({
  open,
  onClose,
  onNew,
  loading,
  conversations,
  activeId,
  onSelect,
  onRename,
  onDelete,
  fill = false,
}: {
  open: boolean;
  onClose: () => void;
  onNew: () => void;
  loading: boolean;
  conversations: ConversationRow[];
  activeId: string | null;
  onSelect: (id: string) => void;
  onRename: (c: ConversationRow) => void;
  onDelete: (c: ConversationRow) => void;
  // Takes the whole page instead of a column beside the chat.
  fill?: boolean;
}) {
  return (
    <aside
      data-slot="chat-sidebar"
      data-open={open}
      data-pane="list"
      // Closed, its controls are out of sight and out of the tab order.
      inert={!open}
      className={cn(
        "flex shrink-0 flex-col overflow-hidden border-r bg-muted/30 transition-[width]",
        !open ? "w-0 border-r-0" : fill ? "w-full border-r-0" : "w-[260px]",
      )}
    >
      <div className="flex h-14 shrink-0 items-center justify-between gap-2 px-3">
        <Button variant="ghost" size="icon-sm" aria-label="Kenar çubuğunu kapat" onClick={onClose}>
          <PanelLeftClose aria-hidden />
        </Button>
        <Button variant="outline" size="sm" onClick={onNew}>
          <Plus aria-hidden />
          Yeni sohbet
        </Button>
      </div>
      <div className="flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto px-2 pb-2">
        {loading ? (
          Array.from({ length: 4 }, (_, i) => <Skeleton key={i} className="h-8 w-full" />)
        ) : conversations.length === 0 ? (
          <p className="px-2 py-6 text-center text-sm text-muted-foreground">Henüz sohbet yok</p>
        ) : (
          conversations.map((c) => {
            const active = c.id === activeId;
            return (
              <div
                key={c.id}
                data-slot="chat-conversation"
                data-active={active || undefined}
                className={cn("group flex items-center gap-1 rounded-md pr-1", active ? "bg-accent" : "hover:bg-muted")}
              >
                <button type="button" className="min-w-0 flex-1 truncate px-2 py-1.5 text-left text-sm" onClick={() => onSelect(c.id)}>
                  {c.title || "Yeni Sohbet"}
                </button>
                <span className={cn("flex shrink-0 gap-0.5", active ? "flex" : "hidden group-hover:flex")}>
                  <Button variant="ghost" size="icon-xs" aria-label="Yeniden adlandır" onClick={() => onRename(c)}>
                    <Pencil aria-hidden />
                  </Button>
                  <Button variant="ghost" size="icon-xs" aria-label="Sil" onClick={() => onDelete(c)}>
                    <Trash2 aria-hidden />
                  </Button>
                </span>
              </div>
            );
          })
        )}
      </div>
    </aside>
  );
});

// Memoised with its rows: a key in the composer renders neither the list nor
// any message (and its Markdown) again.
export const ChatMessageList = React.memo(function ChatMessageList({
  messages,
  status,
  empty,
  onSuggestion,
  onRegenerate,
}: {
  messages: UIMessage[];
  status: ChatStatus;
  empty: boolean;
  onSuggestion: (text: string) => void;
  onRegenerate: () => void;
}) {
  const { scrollRef, contentRef, isAtBottom, scrollToBottom } = useStickToBottom();
  const busy = isBusy(status);
  const last = messages[messages.length - 1];
  const narrow = usePageWidth() < 640;

  if (empty) {
    return (
      <div data-slot="chat-empty" className="flex min-h-0 flex-1 flex-col overflow-y-auto p-6 text-center">
        {/* Centred by auto margins, not by the scroll box's alignment: taller than
            the box (a short window at a large zoom), it then starts at the top and
            scrolls, where centring would push the greeting out of reach above. */}
        <div className="m-auto flex w-full flex-col items-center gap-4">
          <h2 className="text-2xl font-semibold">Merhaba!</h2>
          <p className="text-muted-foreground">Size nasıl yardımcı olabilirim?</p>
          <div data-slot="chat-suggestions" className={cn("grid w-full max-w-xl gap-2", narrow ? "grid-cols-1" : "grid-cols-2")}>
            {suggestions.map((text) => (
              // Long suggestions wrap inside their buttons rather than run into the next one.
              <Button key={text} variant="outline" className="h-auto min-h-9 py-2 whitespace-normal" onClick={() => onSuggestion(text)}>
                {text}
              </Button>
            ))}
          </div>
        </div>
      </div>
    );
  }

  return (
    <div className="relative min-h-0 flex-1">
      <div ref={scrollRef} className={cn("h-full overflow-y-auto py-4", narrow ? "px-3" : "px-6")} data-slot="chat-messages">
        <div ref={(node) => void (contentRef.current = node)} className="mx-auto flex max-w-3xl flex-col gap-4">
          {messages.map((message, index) =>
            message.role === "user" ? (
              <UserMessage key={message.id} message={message} />
            ) : (
              <AssistantMessage
                key={message.id}
                message={message}
                streaming={busy && index === messages.length - 1}
                canRegenerate={!busy && index === messages.length - 1}
                onRegenerate={onRegenerate}
              />
            ),
          )}
          {busy && last?.role === "user" && (
            <div className="flex gap-1 pl-10" aria-label="Yanıt bekleniyor" role="status">
              {[0, 150, 300].map((delay) => (
                <span key={delay} className="size-2 animate-bounce rounded-full bg-muted-foreground" style={{ animationDelay: `${delay}ms` }} />
              ))}
            </div>
          )}
        </div>
      </div>
      {!isAtBottom && (
        <Button
          variant="outline"
          size="icon-sm"
          className="absolute bottom-3 left-1/2 -translate-x-1/2 rounded-full"
          aria-label="En alta in"
          onClick={() => scrollToBottom("smooth")}
        >
          <ArrowDown aria-hidden />
        </Button>
      )}
    </div>
  );
});

const UserMessage = React.memo(function UserMessage({ message }: { message: UIMessage }) {
  return (
    <div data-slot="chat-message" data-role="user" className="max-w-[80%] self-end rounded-2xl bg-primary px-4 py-2 text-sm whitespace-pre-wrap [overflow-wrap:anywhere] text-primary-foreground">
      {joinedText(message)}
    </div>
  );
});

const AssistantMessage = React.memo(function AssistantMessage({
  message,
  streaming,
  canRegenerate,
  onRegenerate,
}: {
  message: UIMessage;
  streaming: boolean;
  canRegenerate: boolean;
  onRegenerate: () => void;
}) {
  const [copied, setCopied] = React.useState(false);
  React.useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);
  const sources = messageSources(message);
  const copy = () =>
    void navigator.clipboard
      ?.writeText(joinedText(message))
      .then(() => setCopied(true))
      .catch(() => {});

  return (
    <div data-slot="chat-message" data-role="assistant" className="flex gap-3">
      <span className="flex size-7 shrink-0 items-center justify-center rounded-full bg-muted text-xs font-semibold">AI</span>
      <div className="min-w-0 flex-1 space-y-2">
        {message.parts.map((part, i) => {
          if (part.type === "text") return <Markdown key={i} links="web" streaming={streaming}>{part.text}</Markdown>;
          if (part.type === "reasoning")
            return (
              <details key={i} className="rounded-md border px-3 py-2 text-xs text-muted-foreground">
                <summary className="cursor-pointer">Düşünme süreci</summary>
                <p className="mt-1 whitespace-pre-wrap">{part.text}</p>
              </details>
            );
          const chip = toolChip(part as { type: string; toolName?: string; state?: string });
          if (chip)
            return (
              <span key={i} data-slot="tool-chip" className="inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-xs text-muted-foreground">
                {chip.running ? <Loader2 className="size-3 animate-spin" aria-hidden /> : <Wrench className="size-3" aria-hidden />}
                {chip.name}
                {chip.running && "…"}
              </span>
            );
          return null;
        })}
        {sources.length > 0 && (
          <div className="text-xs" data-slot="chat-sources">
            <p className="font-medium">Kaynaklar:</p>
            <ol className="list-decimal pl-5">
              {sources.map((source) => (
                <li key={source.uri}>
                  <Markdown links="web" className="prose-xs inline">{`[${source.title.replace(/[[\]]/g, "")}](<${source.uri.replace(/[<>]/g, "")}>)`}</Markdown>
                </li>
              ))}
            </ol>
          </div>
        )}
        <div className="flex gap-1">
          <Button variant="ghost" size="xs" onClick={copy}>
            {copied ? <Check aria-hidden /> : <Copy aria-hidden />}
            {copied ? "Kopyalandı" : "Kopyala"}
          </Button>
          {canRegenerate && (
            <Button variant="ghost" size="xs" onClick={onRegenerate}>
              <RefreshCw aria-hidden />
              Yeniden üret
            </Button>
          )}
        </div>
      </div>
    </div>
  );
});

const COMPOSER_MIN_HEIGHT = 48;
const COMPOSER_MAX_HEIGHT = 200;

// Fits the composer's box to its text. Text added at the end can only keep or
// grow the height, so the box is measured as it stands; otherwise it is
// collapsed first to find a smaller one. The height is written only when it
// changes, and the box contains its own layout: a key that keeps the line
// count lays out nothing but the box.
export function fitComposerHeight(area: HTMLTextAreaElement, grown: boolean) {
  const collapsed = `${COMPOSER_MIN_HEIGHT}px`;
  if (!grown && area.style.height !== collapsed) area.style.height = collapsed;
  const next = `${Math.min(Math.max(area.scrollHeight, COMPOSER_MIN_HEIGHT), COMPOSER_MAX_HEIGHT)}px`;
  if (area.style.height !== next) area.style.height = next;
}

export const ChatInput = React.forwardRef<
  HTMLTextAreaElement,
  {
    value: string;
    onChange: (text: string) => void;
    onSubmit: () => void;
    onStop: () => void;
    busy: boolean;
    picker: React.ReactNode;
  }
>(function ChatInput({ value, onChange, onSubmit, onStop, busy, picker }, ref) {
  const local = React.useRef<HTMLTextAreaElement | null>(null);
  React.useImperativeHandle(ref, () => local.current as HTMLTextAreaElement);
  const measured = React.useRef("");
  React.useLayoutEffect(() => {
    const area = local.current;
    if (!area) return;
    const grown = value.startsWith(measured.current);
    measured.current = value;
    fitComposerHeight(area, grown);
  }, [value]);
  return (
    <div className="border-t px-4 py-3">
      <div className="mx-auto flex max-w-3xl flex-wrap items-end gap-2">
        {picker}
        <textarea
          ref={local}
          value={value}
          rows={1}
          placeholder="Mesajınızı yazın..."
          aria-label="Mesajınızı yazın..."
          onChange={(e) => onChange(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey) {
              e.preventDefault();
              onSubmit();
            }
          }}
          className="min-h-12 min-w-32 flex-1 resize-none rounded-xl contain-strict border bg-transparent px-3 py-3 text-sm outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
        />
        {busy ? (
          <Button size="icon-lg" className="rounded-full" aria-label="Durdur" onClick={onStop}>
            <Square aria-hidden />
          </Button>
        ) : (
          <Button size="icon-lg" className="rounded-full" aria-label="Gönder" disabled={!value.trim()} onClick={onSubmit}>
            <Send aria-hidden />
          </Button>
        )}
      </div>
    </div>
  );
});

export const ModelPicker = React.memo(function ModelPicker({
  value,
  onChange,
  disabled,
  fill = false,
}: {
  value: string;
  onChange: (id: string) => void;
  disabled: boolean;
  // Takes the whole row, its name wrapping rather than cut when even that is short.
  fill?: boolean;
}) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild disabled={disabled}>
        <Button
          variant="outline"
          size="sm"
          className={cn("h-12 rounded-xl", fill && "h-auto min-h-12 w-full justify-between py-2 text-left whitespace-normal")}
          disabled={disabled}
          data-slot="model-picker"
        >
          <span className={cn(fill && "min-w-0 [overflow-wrap:anywhere]")}>{modelName(value)}</span>
          <ChevronDown aria-hidden />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent className="w-80" side="top">
        {providerOrder.map((provider) => (
          <DropdownMenuGroup key={provider}>
            <DropdownMenuLabel>{providerLabels[provider]}</DropdownMenuLabel>
            {chatModels
              .filter((m) => m.provider === provider)
              .map((m) => (
                <DropdownMenuItem
                  key={m.id}
                  data-selected={m.id === value || undefined}
                  className={cn("flex-col items-start gap-0", m.id === value && "bg-accent")}
                  onSelect={() => onChange(m.id)}
                >
                  <span className="font-medium">{m.name}</span>
                  <span className="text-xs text-muted-foreground">{m.description}</span>
                </DropdownMenuItem>
              ))}
          </DropdownMenuGroup>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
});
