import type { Store } from "../store";
import type { FakeUser } from "./base";
import { notFound, signedIn } from "./base";
import { perStore } from "./per-store";

interface StoredMessage {
  id: string;
  role: string;
  content: string | null;
}

interface StoredConversation {
  id: string;
  title: string;
  model: string;
  updatedAt: number;
  messages: StoredMessage[];
}

const HOUR = 60 * 60 * 1000;

// A season's planning thread of sixty questions and answers (lists, tables, code,
// emphasis): a long conversation to open, scroll and type beside.
const SEASON_TOPICS = ["Kadıköy", "Moda sahili", "Galata", "Balat", "Karaköy", "Bebek", "Ortaköy", "Cihangir", "Nişantaşı", "Üsküdar"];

function seasonPlanMessages(): StoredMessage[] {
  const messages: StoredMessage[] = [];
  for (let i = 1; i <= 60; i++) {
    const place = SEASON_TOPICS[i % SEASON_TOPICS.length];
    messages.push({ id: `aim_sezon_${i}_q`, role: "user", content: `${i}. hafta için ${place} çekiminin planını çıkarır mısın?` });
    messages.push({
      id: `aim_sezon_${i}_a`,
      role: "assistant",
      content:
        `## ${i}. hafta: ${place}\n\n` +
        `**${place}** çekimi için önerim, sabah ışığında başlayıp öğleden sonra *iç mekânla* bitirmek.\n\n` +
        `- Ekip: 1 yönetmen, 2 kameraman, 1 ışıkçı\n- Ekipman: 2 gövde, 24-70mm, gimbal, drone\n- Süre: yaklaşık ${4 + (i % 5)} saat\n\n` +
        `| Saat | İş |\n|---|---|\n| 08:00 | Kurulum |\n| 09:30 | Dış çekim |\n| 14:00 | İç mekân |\n\n` +
        "Çekim listesini `shotlist-" + i + ".md` dosyasına yazdım; [hava durumunu](https://www.mgm.gov.tr/) çekimden bir gün önce kontrol edin.",
    });
  }
  return messages;
}

const conversationsOf = perStore((store): StoredConversation[] => [
  {
    id: "aic_kadikoy",
    title: "Kadıköy çekim planı",
    model: "gpt-5", // stored before the catalogue moved on
    updatedAt: store.now() - 3 * HOUR,
    messages: [
      { id: "aim_1", role: "system", content: "Ajans asistanısın." },
      { id: "aim_2", role: "user", content: "Kadıköy çekimi için ekipman listesi çıkarır mısın?" },
      { id: "aim_3", role: "assistant", content: "Elbette:\n\n- 2 kamera gövdesi\n- 24-70mm ve 70-200mm objektif\n- Drone ve 4 batarya" },
    ],
  },
  {
    id: "aic_fatura",
    title: "",
    model: "claude-sonnet-5-5",
    updatedAt: store.now() - 26 * HOUR,
    messages: [
      { id: "aim_10", role: "user", content: "Bu ayki faturaları özetle" },
      { id: "aim_11", role: "assistant", content: "Bu ay **6 fatura** kesildi; toplam **₺412.800**." },
    ],
  },
  {
    id: "aic_sezon",
    title: "Sezon çekim takvimi",
    model: "gpt-6.1-sol",
    updatedAt: store.now() - 5 * 24 * HOUR,
    messages: seasonPlanMessages(),
  },
]);

function find(store: Store, id: string): StoredConversation {
  const found = conversationsOf(store).find((c) => c.id === id);
  if (!found) throw notFound("Konuşma");
  return found;
}

export const aiChat = signedIn.aiChat.router({
  listConversations: signedIn.aiChat.listConversations.handler(({ context }) =>
    [...conversationsOf(context.store)]
      .sort((a, b) => b.updatedAt - a.updatedAt)
      .map((c) => ({ id: c.id, title: c.title, model: c.model, updatedAt: new Date(c.updatedAt).toISOString() })),
  ),
  getConversation: signedIn.aiChat.getConversation.handler(({ input, context }) => {
    const c = find(context.store, input.id);
    return { conversation: { id: c.id, title: c.title, model: c.model }, messages: c.messages };
  }),
  createConversation: signedIn.aiChat.createConversation.handler(({ input, context }) => {
    const created: StoredConversation = {
      id: context.store.nextId("aic"),
      title: "",
      model: input.model,
      updatedAt: context.store.now(),
      messages: [],
    };
    conversationsOf(context.store).push(created);
    return { id: created.id };
  }),
  updateConversation: signedIn.aiChat.updateConversation.handler(({ input, context }) => {
    const c = find(context.store, input.id);
    if ("title" in input) c.title = input.title.trim();
    if ("model" in input) c.model = input.model;
    c.updatedAt = context.store.now();
    return { ok: true };
  }),
  removeConversation: signedIn.aiChat.removeConversation.handler(({ input, context }) => {
    const list = conversationsOf(context.store);
    const index = list.findIndex((c) => c.id === input.id);
    if (index === -1) throw notFound("Konuşma");
    list.splice(index, 1);
    return { ok: true };
  }),
});

// ---- The streaming answer: server-sent events of UI message chunks ----

export interface ChatStreamOptions {
  user: FakeUser | null;
  store: Store;
  // Delay between two chunks, in ms (tests pass 0).
  chunkDelayMs?: number;
}

interface ChatBody {
  conversationId?: string;
  modelId?: string;
  messages?: Array<{ role?: string; parts?: Array<{ type?: string; text?: string }> }>;
  trigger?: string;
}

type Chunk = Record<string, unknown>;

const words = (text: string) => text.match(/\S+\s*/g) ?? [];

function lastUserText(body: ChatBody): string {
  const users = (body.messages ?? []).filter((m) => m.role === "user");
  const last = users[users.length - 1];
  return (last?.parts ?? [])
    .filter((p) => p.type === "text")
    .map((p) => p.text ?? "")
    .join("");
}

// What the model says to a question, by a few words in it.
export function fixtureAnswer(question: string): { text: string; reasoning: string; tool: string | null; sources: Array<{ uri: string; title: string }>; cutOff: boolean } {
  const lower = question.toLocaleLowerCase("tr-TR");
  if (lower.includes("html") || lower.includes("güvenlik")) {
    return {
      reasoning: "Kullanıcı biçimlendirme örneği istiyor.",
      text: 'İşte örnek: <img src=x onerror="document.title=\'owned\'"> ve [buraya tıklayın](javascript:document.title=\'owned\') ile [resmi site](https://www.orvesta.test/yardim).',
      tool: null,
      sources: [],
      cutOff: false,
    };
  }
  if (lower.includes("kopsun")) {
    return { reasoning: "", text: "Yanıt hazırlanıyor ve birazdan bağlantı kesilecek bu yüzden yanıt yarım kalacak", tool: null, sources: [], cutOff: true };
  }
  if (lower.includes("uzun") || lower.includes("detaylı")) {
    const paragraph =
      "Çekim gününü planlarken önce hava durumunu, sonra ekibin müsaitliğini ve ekipman listesini kontrol etmek gerekir. ";
    return { reasoning: "Ayrıntılı bir plan istendi; adım adım anlatmalıyım.", text: paragraph.repeat(12), tool: null, sources: [], cutOff: false };
  }
  if (lower.includes("görev")) {
    return {
      reasoning: "Kullanıcının bugünkü görevlerini görev listesinden okumalıyım.",
      text: "Bugün için **3 görevin** var:\n\n1. Kadıköy çekimi — ekipman listesi\n2. Moda Kafe tanıtım videosu — kurgu\n3. Delta Yapı — drone çekimi planı",
      tool: "listTasks",
      sources: [],
      cutOff: false,
    };
  }
  return {
    reasoning: "Soruyu güncel kaynaklarla yanıtlamalıyım.",
    text: "İstanbul'da bu hafta sonu hava **parçalı bulutlu** ve rüzgar hafif; dış çekim için uygun görünüyor.",
    tool: "webSearch",
    sources: [
      { uri: "https://www.mgm.gov.tr/tahmin/il-ve-ilceler.aspx?il=İstanbul", title: "MGM İstanbul tahmini" },
      { uri: "https://www.orvesta.test/blog/dis-cekim", title: "Dış çekim ipuçları" },
    ],
    cutOff: false,
  };
}

function chunksFor(question: string): { chunks: Chunk[]; text: string; cutOff: boolean } {
  const answer = fixtureAnswer(question);
  const chunks: Chunk[] = [{ type: "start", messageId: `msg_${Math.random().toString(36).slice(2, 10)}` }, { type: "start-step" }];
  if (answer.reasoning) {
    chunks.push({ type: "reasoning-start", id: "r1" });
    for (const w of words(answer.reasoning)) chunks.push({ type: "reasoning-delta", id: "r1", delta: w });
    chunks.push({ type: "reasoning-end", id: "r1" });
  }
  if (answer.tool) {
    const toolCallId = "call_1";
    chunks.push({ type: "tool-input-start", toolCallId, toolName: answer.tool });
    chunks.push({ type: "tool-input-available", toolCallId, toolName: answer.tool, input: { query: question } });
    chunks.push({ type: "tool-output-available", toolCallId, output: { ok: true } });
  }
  const all = words(answer.text);
  const shown = answer.cutOff ? all.slice(0, Math.ceil(all.length / 2)) : all;
  chunks.push({ type: "text-start", id: "t1" });
  for (const w of shown) chunks.push({ type: "text-delta", id: "t1", delta: w });
  if (!answer.cutOff) {
    chunks.push({ type: "text-end", id: "t1" });
    if (answer.sources.length) {
      chunks.push({ type: "message-metadata", messageMetadata: { groundingMetadata: { groundingChunks: answer.sources } } });
    }
    chunks.push({ type: "finish-step" }, { type: "finish" });
  }
  return { chunks, text: shown.join(""), cutOff: answer.cutOff };
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export async function aiChatStream(request: Request, options: ChatStreamOptions): Promise<Response> {
  const cors = { "access-control-allow-origin": "*" };
  if (!options.user) return new Response("", { status: 401, headers: cors });
  let body: ChatBody;
  try {
    body = (await request.json()) as ChatBody;
  } catch {
    return new Response("İstek gövdesi okunamadı", { status: 400, headers: cors });
  }
  const conversation = conversationsOf(options.store).find((c) => c.id === body.conversationId);
  if (!conversation) return new Response("Konuşma bulunamadı", { status: 404, headers: cors });

  const question = lastUserText(body);
  if (body.trigger === "submit-message") {
    conversation.messages.push({ id: options.store.nextId("aim"), role: "user", content: question });
    if (!conversation.title) conversation.title = question.slice(0, 40);
  } else if (body.trigger === "regenerate-message") {
    const last = conversation.messages[conversation.messages.length - 1];
    if (last?.role === "assistant") conversation.messages.pop();
  }
  if (body.modelId) conversation.model = body.modelId;
  conversation.updatedAt = options.store.now();

  const { chunks, text, cutOff } = chunksFor(question);
  const delay = options.chunkDelayMs ?? 120;
  const encoder = new TextEncoder();
  let sent = "";
  const stream = new ReadableStream<Uint8Array>({
    async start(controller) {
      for (const chunk of chunks) {
        if (request.signal.aborted) break;
        controller.enqueue(encoder.encode(`data: ${JSON.stringify(chunk)}\n\n`));
        if (chunk.type === "text-delta") sent += String(chunk.delta);
        if (delay > 0) await sleep(delay);
      }
      // What reached the user is what the conversation keeps.
      conversation.messages.push({ id: options.store.nextId("aim"), role: "assistant", content: sent || text });
      if (cutOff) {
        controller.error(new Error("stream cut off"));
        return;
      }
      if (!request.signal.aborted) controller.enqueue(encoder.encode("data: [DONE]\n\n"));
      controller.close();
    },
  });
  return new Response(stream, {
    status: 200,
    headers: {
      "content-type": "text/event-stream",
      "cache-control": "no-cache",
      "x-vercel-ai-ui-message-stream": "v1",
      ...cors,
    },
  });
}
