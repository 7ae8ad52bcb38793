import * as React from "react";
import { ArrowLeft, BookOpen, Pin } from "lucide-react";
import type { KbArticle, KbArticleCard, KbCategory } from "@/contract/knowledge-base";
import { Badge } from "@/ui/badge";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { ErrorState } from "@/ui/error-state";
import { Markdown } from "@/ui/markdown";
import { PageHeader } from "@/ui/page-header";
import { usePageWidth } from "@/ui/page-width";
import { Pagination } from "@/ui/pagination";
import { SearchInput } from "@/ui/search-input";
import { findByAttribute, focusableHeadingClass, useFocusOnAppear, useReturnFocus } from "@/ui/view-focus";
import { Separator } from "@/ui/separator";
import { CardGridSkeleton, cardGridClass, cardGridColumns } from "./card-grid-skeleton";
import { useKbArticle, useKbArticlesPage, useKbCategories } from "./kb-hooks";

const PAGE_SIZE = 20;
const GRID_COLUMNS = 3;

export function KnowledgeBasePage() {
  const [category, setCategory] = React.useState("all");
  const [search, setSearch] = React.useState("");
  const [openId, setOpenId] = React.useState<string | null>(null);
  const [page, setPage] = React.useState(1);

  const categories = useKbCategories();
  const articles = useKbArticlesPage({ category, search, page, limit: PAGE_SIZE });
  const article = useKbArticle(openId);
  // Columns by the page area's width, which a large zoom narrows while the window stays wide.
  const width = usePageWidth();
  const readerShown = openId !== null && article.data !== undefined;
  const listRef = React.useRef<HTMLDivElement>(null);
  const rememberCard = useReturnFocus(!readerShown, (id) => findByAttribute(listRef.current, "data-article-id", id));
  const open = (id: string) => {
    rememberCard(id);
    setOpenId(id);
  };

  const changeSearch = (text: string) => {
    setSearch(text);
    setPage(1);
  };
  const changeCategory = (id: string) => {
    setCategory(id);
    setPage(1);
  };

  if (openId && article.data) {
    return <ArticleReader key={openId} article={article.data} onBack={() => setOpenId(null)} />;
  }

  const loading = categories.isLoading || articles.isLoading || (openId !== null && article.isLoading);
  const failed = categories.isError || articles.isError;
  const retry = () => {
    void categories.refetch();
    void articles.refetch();
  };
  const items = articles.data?.items ?? [];
  const filtering = search.trim() !== "" || category !== "all";

  let list: React.ReactNode;
  if (loading) list = <CardGridSkeleton count={6} columns={GRID_COLUMNS} />;
  else if (failed) list = <ErrorState onRetry={retry} retrying={articles.isFetching} />;
  else if (items.length === 0) {
    list = (
      <div className="flex flex-col items-center gap-3 py-16 text-muted-foreground">
        <BookOpen className="size-12" aria-hidden />
        <p className="text-sm">{filtering ? "Aramanızla eşleşen makale bulunamadı" : "Henüz bilgi bankasında makale yok"}</p>
      </div>
    );
  } else {
    list = (
      <div data-slot="kb-grid" className={cardGridClass(cardGridColumns(width, GRID_COLUMNS))}>
        {items.map((item) => (
          <ArticleCard key={item.id} item={item} categories={categories.data ?? []} onOpen={() => open(item.id)} />
        ))}
      </div>
    );
  }

  return (
    <div ref={listRef} className="flex flex-col gap-6 p-6">
      <PageHeader title="Bilgi Bankası" />
      <SearchInput
        label="Makale ara"
        placeholder="Makale ara..."
        value={search}
        onValueChange={changeSearch}
        className="max-w-md"
      />
      {(categories.data?.length ?? 0) > 0 && (
        <div className="flex flex-wrap gap-1.5" role="group" aria-label="Kategoriler">
          {[{ id: "all", name: "Tümü" }, ...(categories.data ?? [])].map((c) => (
            <Button
              key={c.id}
              size="xs"
              variant={category === c.id ? "default" : "outline"}
              aria-pressed={category === c.id}
              onClick={() => changeCategory(c.id)}
            >
              {c.name}
            </Button>
          ))}
        </div>
      )}
      {list}
      {articles.data?.meta && !loading && !failed && (
        <Pagination meta={articles.data.meta} onPageChange={setPage} itemLabel="makale" />
      )}
    </div>
  );
}

function ArticleCard({ item, categories, onOpen }: { item: KbArticleCard; categories: KbCategory[]; onOpen: () => void }) {
  const category = categories.find((c) => c.id === item.categoryId);
  return (
    <button
      type="button"
      data-slot="kb-card"
      data-article-id={item.id}
      onClick={onOpen}
      className={cn(
        "flex flex-col items-start gap-2 rounded-xl bg-card p-4 text-left text-sm shadow-xs ring-1 ring-foreground/10 transition-colors hover:bg-muted/50",
      )}
    >
      <span className="flex w-full items-start gap-2">
        {item.isPinned && <Pin className="mt-0.5 size-4 shrink-0 text-primary" aria-label="Sabitlenmiş" role="img" />}
        <span className="line-clamp-2 font-medium">{item.title}</span>
      </span>
      {item.excerpt && <span className="line-clamp-2 text-muted-foreground">{item.excerpt}</span>}
      <span className="mt-auto flex flex-wrap gap-1.5">
        {category && <Badge variant="secondary">{category.name}</Badge>}
        {item.tags.slice(0, 2).map((tag) => (
          <Badge key={tag.id} variant="outline">
            {tag.name}
          </Badge>
        ))}
      </span>
    </button>
  );
}

// Opened from a card, the article's title takes the focus.
function ArticleReader({ article: a, onBack }: { article: KbArticle; onBack: () => void }) {
  const headingRef = useFocusOnAppear<HTMLHeadingElement>(true);
  return (
    <div className="flex flex-col gap-6 p-6" data-slot="kb-reader">
      <div className="flex items-start gap-3">
        <Button variant="ghost" size="sm" className="mt-0.5" onClick={onBack}>
          <ArrowLeft aria-hidden />
          Geri
        </Button>
        {/* Wraps: in a narrow page area (a large zoom) a shortened title would hide what the article is. */}
        <h1 ref={headingRef} tabIndex={-1} className={cn("min-w-0 text-2xl font-semibold tracking-tight [overflow-wrap:anywhere]", focusableHeadingClass)}>
          {a.title}
        </h1>
      </div>
      <div className="mx-auto flex w-full max-w-3xl flex-col gap-4">
        {(a.categoryName || a.tags.length > 0) && (
          <div className="flex flex-wrap gap-1.5">
            {a.categoryName && <Badge variant="secondary">{a.categoryName}</Badge>}
            {a.tags.map((tag) => (
              <Badge key={tag.id} variant="outline">
                {tag.name}
              </Badge>
            ))}
          </div>
        )}
        {a.excerpt && <p className="text-lg text-muted-foreground">{a.excerpt}</p>}
        <Separator />
        <Markdown>{a.content}</Markdown>
      </div>
    </div>
  );
}
