import type { ServerWhatsappConversation, WhatsappMessage } from "../../../web/contract/whatsapp";
import { notFound, signedIn } from "./base";
import { perStore } from "./per-store";

const MINUTE = 60 * 1000;
const HOUR = 60 * MINUTE;

interface StoredConversation {
  id: string;
  contactName: string;
  customerName: string | null;
  customerId: string | null;
  waPhone: string;
  isOptedIn: boolean;
  unreadCount: number;
  messages: WhatsappMessage[];
}

function message(
  id: string,
  at: number,
  direction: "inbound" | "outbound",
  content: string | null,
  extra: Partial<WhatsappMessage> = {},
): WhatsappMessage {
  return {
    id,
    direction,
    messageType: "text",
    templateName: null,
    content,
    status: direction === "outbound" ? "read" : null,
    createdAt: new Date(at).toISOString(),
    taskId: null,
    taskTitle: null,
    ...extra,
  };
}

function seed(now: number): StoredConversation[] {
  return [
    {
      id: "wac_moda",
      contactName: "Elif Şahin",
      customerName: "Moda Kafe",
      customerId: "cus_moda",
      waPhone: "+905321112233",
      isOptedIn: true,
      unreadCount: 2,
      messages: [
        message("wam_1", now - 26 * HOUR, "outbound", null, { messageType: "template", templateName: "teslim_hatirlatma", status: "read" }),
        message("wam_2", now - 3 * HOUR, "inbound", "Merhaba, tanıtım videosunun son halini ne zaman görebiliriz?"),
        message("wam_3", now - 2 * HOUR - 50 * MINUTE, "outbound", "Merhaba Elif Hanım, bugün akşam saatlerinde paylaşacağız.", {
          status: "delivered",
          taskId: "tsk_moda_video",
          taskTitle: "Moda Kafe tanıtım videosu",
        }),
        message("wam_4", now - 40 * MINUTE, "inbound", "Harika, teşekkürler! Menü çekimleri de eklenecek mi?"),
        message("wam_5", now - 38 * MINUTE, "inbound", null, { messageType: "image" }),
      ],
    },
    {
      id: "wac_delta",
      contactName: "Murat Aydın",
      customerName: "Delta Yapı",
      customerId: "cus_delta",
      waPhone: "+905334445566",
      isOptedIn: true,
      unreadCount: 0,
      messages: [
        message("wam_10", now - 30 * HOUR, "inbound", "Şantiye çekimi için drone izni alındı."),
        message("wam_11", now - 29 * HOUR, "outbound", "Teşekkürler Murat Bey, cuma sabahı ekip orada olacak.", { status: "read" }),
      ],
    },
    {
      id: "wac_kuzey",
      contactName: "Selin Arslan",
      customerName: "Kuzey Otel",
      customerId: "cus_kuzey",
      waPhone: "+905357778899",
      isOptedIn: false,
      unreadCount: 0,
      messages: [
        message("wam_20", now - 6 * 24 * HOUR, "inbound", "Fotoğrafları aldık, çok beğendik."),
        message("wam_21", now - 5 * 24 * HOUR, "outbound", null, { messageType: "template", templateName: "memnuniyet_anketi", status: "sent" }),
      ],
    },
  ];
}

const conversationsOf = perStore((store) => seed(store.now()));

function lastCustomerMessageAt(conversation: StoredConversation): string | null {
  const inbound = conversation.messages.filter((m) => m.direction !== "outbound");
  return inbound.length ? inbound[inbound.length - 1].createdAt : null;
}

function summary(conversation: StoredConversation, now: number): ServerWhatsappConversation {
  const last = conversation.messages[conversation.messages.length - 1] ?? null;
  const customerAt = lastCustomerMessageAt(conversation);
  return {
    id: conversation.id,
    contactName: conversation.contactName,
    customerName: conversation.customerName,
    customerId: conversation.customerId,
    waPhone: conversation.waPhone,
    lastMessageAt: last?.createdAt ?? null,
    sessionActive: customerAt !== null && now - Date.parse(customerAt) < 24 * HOUR,
    isOptedIn: conversation.isOptedIn,
    lastMessage: last ? { content: last.content, direction: last.direction, status: last.status } : null,
    unreadCount: conversation.unreadCount,
  };
}

export const whatsapp = signedIn.whatsapp.router({
  unreadCount: signedIn.whatsapp.unreadCount.handler(({ context }) => ({
    count: conversationsOf(context.store).filter((c) => c.unreadCount > 0).length,
  })),
  listConversations: signedIn.whatsapp.listConversations.handler(({ context }) => {
    const now = context.store.now();
    return conversationsOf(context.store)
      .map((c) => summary(c, now))
      .sort((a, b) => (b.lastMessageAt ?? "").localeCompare(a.lastMessageAt ?? ""));
  }),
  getConversationMessages: signedIn.whatsapp.getConversationMessages.handler(({ input, context }) => {
    const conversation = conversationsOf(context.store).find((c) => c.id === input.conversationId);
    if (!conversation) throw notFound("Konuşma");
    conversation.unreadCount = 0; // reading marks the conversation read
    return {
      conversation: { ...summary(conversation, context.store.now()), lastCustomerMessageAt: lastCustomerMessageAt(conversation) },
      messages: conversation.messages,
    };
  }),
  sendReply: signedIn.whatsapp.sendReply.handler(({ input, context }) => {
    const conversation = conversationsOf(context.store).find((c) => c.id === input.conversationId);
    if (!conversation) throw notFound("Konuşma");
    const sent = message(context.store.nextId("wam"), context.store.now(), "outbound", input.message, { status: "sent" });
    conversation.messages.push(sent);
    return sent;
  }),
});
