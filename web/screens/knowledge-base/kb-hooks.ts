import { keepPreviousData, useQuery } from "@tanstack/react-query";
import type { KbArticlesPageInput } from "@/contract/knowledge-base";
import { queryUtils } from "@/session/query-utils";

const MINUTE = 60 * 1000;

export interface KbListFilter {
  category?: string;
  search?: string;
  page?: number;
  limit?: number;
}

// Keys only for what is set, the search trimmed, so texts that differ only in
// outer blanks share one answer.
export function kbArticlesInput({ category, search, page, limit }: KbListFilter): KbArticlesPageInput {
  const input: KbArticlesPageInput = {};
  if (category && category !== "all") input.category = category;
  const trimmed = search?.trim();
  if (trimmed) input.search = trimmed;
  if (page !== undefined) input.page = page;
  if (limit !== undefined) input.limit = limit;
  return input;
}

export function useKbCategories() {
  return useQuery({ ...queryUtils.portalKnowledgeBase.listCategories.queryOptions(), staleTime: 10 * MINUTE });
}

export function useKbArticlesPage(filter: KbListFilter) {
  return useQuery({
    ...queryUtils.portalKnowledgeBase.listArticlesPage.queryOptions({ input: kbArticlesInput(filter) }),
    placeholderData: keepPreviousData,
  });
}

export function useKbArticle(id: string | null) {
  return useQuery({
    ...queryUtils.portalKnowledgeBase.getArticle.queryOptions({ input: { id: id ?? "" } }),
    enabled: !!id,
    staleTime: 5 * MINUTE,
  });
}
