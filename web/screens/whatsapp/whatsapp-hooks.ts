import * as React from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import type { ServerWhatsappConversation } from "@/contract/whatsapp";
import { queryUtils } from "@/session/query-utils";
import { describeError, formatDate } from "@/ui/format";
import { toast } from "@/ui/toaster";

export const REPLY_WINDOW_MS = 86_400_000;

export interface WhatsappConversation extends Omit<ServerWhatsappConversation, "lastMessage"> {
  lastContent: string | null;
  lastDirection: string | null;
  lastStatus: string | null;
}

export function readConversation(c: ServerWhatsappConversation): WhatsappConversation {
  const { lastMessage, ...rest } = c;
  return {
    ...rest,
    lastContent: lastMessage?.content ?? null,
    lastDirection: lastMessage?.direction ?? null,
    lastStatus: lastMessage?.status ?? null,
  };
}

// Open while the customer wrote less than 24 hours before `reference`.
export function replyWindowOpen(lastCustomerMessageAt: string | null, reference: number): boolean {
  if (!lastCustomerMessageAt) return false;
  return reference - Date.parse(lastCustomerMessageAt) < REPLY_WINDOW_MS;
}

export function useWhatsappConversations() {
  return useQuery({
    ...queryUtils.whatsapp.listConversations.queryOptions(),
    select: (list) => list.map(readConversation),
  });
}

export function useWhatsappMessages(conversationId: string | null) {
  return useQuery({
    ...queryUtils.whatsapp.getConversationMessages.queryOptions({ input: { conversationId: conversationId ?? "" } }),
    enabled: !!conversationId,
    staleTime: 5_000,
  });
}

export function useWhatsappUnread(options: { enabled?: boolean } = {}) {
  return useQuery({
    ...queryUtils.whatsapp.unreadCount.queryOptions(),
    staleTime: 30_000,
    enabled: options.enabled ?? true,
  });
}

export function useSendWhatsappReply() {
  const queryClient = useQueryClient();
  return useMutation({
    ...queryUtils.whatsapp.sendReply.mutationOptions(),
    onSuccess: (_sent, input) =>
      Promise.all([
        queryClient.invalidateQueries({
          queryKey: queryUtils.whatsapp.getConversationMessages.queryKey({ input: { conversationId: input.conversationId } }),
        }),
        queryClient.invalidateQueries({ queryKey: queryUtils.whatsapp.listConversations.queryKey() }),
      ]),
    onError: (error) => toast.error("Mesaj gönderilemedi", { description: describeError(error) }),
  });
}

const reducedMotion = () =>
  typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;

export function useStickToBottom() {
  const [container, setContainer] = React.useState<HTMLElement | null>(null);
  const contentRef = React.useRef<HTMLElement | null>(null);
  const [isAtBottom, setIsAtBottom] = React.useState(true);
  const atBottomRef = React.useRef(true);

  const mark = (value: boolean) => {
    atBottomRef.current = value;
    setIsAtBottom(value);
  };

  const scrollToBottom = React.useCallback(
    (behaviour: ScrollBehavior = "auto") => {
      if (!container) return;
      const smooth = behaviour === "smooth" && !reducedMotion();
      container.scrollTo?.({ top: container.scrollHeight, behavior: smooth ? "smooth" : "auto" });
      if (!container.scrollTo) container.scrollTop = container.scrollHeight;
      mark(true);
    },
    [container],
  );

  React.useEffect(() => {
    if (!container) return;
    container.scrollTop = container.scrollHeight;
    mark(true);
    const onScroll = () => mark(container.scrollHeight - container.scrollTop - container.clientHeight <= 100);
    container.addEventListener("scroll", onScroll);
    let observer: ResizeObserver | undefined;
    if (typeof ResizeObserver !== "undefined") {
      observer = new ResizeObserver(() => {
        if (atBottomRef.current) container.scrollTop = container.scrollHeight;
      });
      observer.observe(container);
      if (contentRef.current) observer.observe(contentRef.current);
    }
    return () => {
      container.removeEventListener("scroll", onScroll);
      observer?.disconnect();
    };
  }, [container]);

  return { scrollRef: setContainer, contentRef, isAtBottom, scrollToBottom };
}

// "Şimdi", "5 dk", "3 sa", "2 gün", else the date.
export function formatConversationTime(value: string | null, now: number = Date.now()): string {
  if (!value) return "";
  const elapsed = now - Date.parse(value);
  const minutes = Math.floor(elapsed / 60_000);
  if (minutes < 1) return "Şimdi";
  if (minutes < 60) return `${minutes} dk`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} sa`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days} gün`;
  return formatDate(value);
}
