import type { KbArticle } from "../../../web/contract/knowledge-base";
import { notFound, signedIn } from "./base";

const categories = [
  { id: "kbc_cekim", name: "Çekim Rehberleri" },
  { id: "kbc_teslim", name: "Teslim ve Arşiv" },
  { id: "kbc_ofis", name: "Ofis ve İK" },
];

const tag = (name: string) => ({ id: `kbt_${name.toLocaleLowerCase("tr-TR").replace(/[^a-z0-9ğüşöçı]+/g, "-")}`, name });

interface StoredArticle extends KbArticle {
  categoryId: string | null;
}

function article(
  id: string,
  categoryId: string | null,
  title: string,
  excerpt: string | null,
  tags: string[],
  content: string,
  isPinned = false,
): StoredArticle {
  const category = categories.find((c) => c.id === categoryId);
  return { id, categoryId, categoryName: category?.name ?? null, title, excerpt, tags: tags.map(tag), isPinned, content };
}

const droneGuide = `## Uçuş öncesi kontrol listesi

1. Hava durumu sayfasında günün kararını kontrol edin.
2. Batarya sayısını çekim süresine göre planlayın (her 20 dakika için bir batarya).
3. Uçuş izni belgelerini çantada bulundurun.

| Durum | Ne yapılır |
|---|---|
| Rüzgar > 10.7 m/s | Uçuş iptal |
| Yağış olasılığı ≥ %30 | Yedek gün planlanır |

- [x] Pervaneler kontrol edildi
- [ ] Hafıza kartları boşaltıldı

Ayrıntılar için [SHGM duyuruları](https://www.shgm.gov.tr) sayfasına bakın.`;

const articles: StoredArticle[] = [
  article("kba_drone", "kbc_cekim", "Drone çekimi öncesi kontrol listesi", "Her drone çekiminden önce ekip liderinin tamamlaması gereken adımlar.",
    ["drone", "güvenlik", "hava durumu", "izin", "ekipman"], droneGuide, true),
  article("kba_kart", "kbc_teslim", "Kartları aktarma ve yedekleme", "Çekim kartlarının masaüstü uygulamasıyla doğrulanarak aktarılması.",
    ["medya", "yedek"], "Kartı takın, **Medya Aktarımı** sayfasında görevi seçin ve aktarımı başlatın. Doğrulama bitmeden kartı çıkarmayın.", true),
  article("kba_izin", "kbc_ofis", "Yıllık izin talebi nasıl açılır?", "İzin talebinin portal üzerinden açılması ve onay akışı.",
    ["izin", "ik"], "İzin talepleri en az **iki hafta** önceden açılmalıdır."),
  article("kba_isik", "kbc_cekim", "İç mekân ışık kurulumu", null, ["ışık"], "Üç nokta ışık düzeni: ana, dolgu ve arka ışık."),
  article("kba_genel", null, "Ajans iletişim rehberi", "Müşteriyle yazışmalarda dikkat edilecekler.", [],
    "Müşteriye giden her mesajda görev bağlantısını ekleyin."),
];
// Short how-tos to fill more than one page.
const topics = ["Ses kaydı", "Renk düzeltme", "Proje arşivi", "Kurgu dosyaları", "Fatura süreci", "Ekipman kiralama", "Müşteri onayı"];
for (let i = 0; i < 21; i++) {
  const topic = topics[i % topics.length];
  articles.push(
    article(`kba_not_${i + 1}`, categories[i % categories.length].id, `${topic} notları ${Math.floor(i / topics.length) + 1}`,
      `${topic} ile ilgili kısa notlar.`, [topic.split(" ")[0]], `${topic} için adım adım notlar.`),
  );
}

function card(a: StoredArticle) {
  return { id: a.id, title: a.title, excerpt: a.excerpt, categoryId: a.categoryId, tags: a.tags, isPinned: a.isPinned };
}

function matches(a: StoredArticle, search: string): boolean {
  const needle = search.toLocaleLowerCase("tr-TR");
  return [a.title, a.excerpt ?? "", a.content, ...a.tags.map((t) => t.name)].some((text) =>
    text.toLocaleLowerCase("tr-TR").includes(needle),
  );
}

export const portalKnowledgeBase = signedIn.portalKnowledgeBase.router({
  listCategories: signedIn.portalKnowledgeBase.listCategories.handler(() => categories),
  listArticlesPage: signedIn.portalKnowledgeBase.listArticlesPage.handler(({ input }) => {
    const page = input.page ?? 1;
    const limit = input.limit ?? 20;
    const found = articles
      .filter((a) => !input.category || a.categoryId === input.category)
      .filter((a) => !input.search || matches(a, input.search))
      .sort((a, b) => Number(b.isPinned) - Number(a.isPinned));
    return {
      items: found.slice((page - 1) * limit, page * limit).map(card),
      meta: { page, limit, total: found.length, pageCount: Math.ceil(found.length / limit) },
    };
  }),
  getArticle: signedIn.portalKnowledgeBase.getArticle.handler(({ input }) => {
    const found = articles.find((a) => a.id === input.id);
    if (!found) throw notFound("Makale");
    const { categoryId: _categoryId, ...rest } = found;
    return rest;
  }),
});
