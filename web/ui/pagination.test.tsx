import { describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Pagination, paginationPages } from "./pagination";

describe("paginationPages", () => {
  it.each([
    [5, 10, [1, "ellipsis", 4, 5, 6, "ellipsis", 10]],
    [1, 3, [1, 2, 3]],
    [1, 1, [1]],
    [1, 0, [1]],
    [1, 10, [1, 2, "ellipsis", 10]],
    [10, 10, [1, "ellipsis", 9, 10]],
    [3, 10, [1, 2, 3, 4, "ellipsis", 10]],
    [4, 10, [1, "ellipsis", 3, 4, 5, "ellipsis", 10]],
    // a page past the end keeps only what lies inside the range
    [7, 3, [1, "ellipsis", 3]],
  ])("page %i of %i", (page, pageCount, list) => {
    expect(paginationPages(page, pageCount)).toEqual(list);
  });
});

describe("Pagination", () => {
  const meta = { page: 2, pageCount: 5, limit: 20, total: 93 };

  it.each([
    [{ page: 1, pageCount: 1, limit: 20, total: 0 }],
    [{ page: 1, pageCount: 0, limit: 20, total: 0 }],
    [{ page: 1, pageCount: 1, limit: 20, total: 7 }],
  ])("renders nothing for a single page %j", (single) => {
    const { container } = render(<Pagination meta={single} onPageChange={() => {}} />);
    expect(container).toBeEmptyDOMElement();
  });

  it.each([
    [meta, undefined, "Toplam 93 kayıt · 21-40 arası gösteriliyor"],
    [{ ...meta, page: 5 }, "görev", "Toplam 93 görev · 81-93 arası gösteriliyor"],
    // a page beyond the data
    [{ ...meta, page: 6 }, undefined, "Toplam 93 kayıt"],
    [{ page: 2, pageCount: 1, limit: 20, total: 0 }, undefined, "Toplam 0 kayıt"],
  ])("summary of %j", (m, label, text) => {
    render(<Pagination meta={m} itemLabel={label} onPageChange={() => {}} />);
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it("marks the current page and moves with the buttons", async () => {
    const onPageChange = vi.fn();
    render(<Pagination meta={meta} onPageChange={onPageChange} />);
    const nav = screen.getByRole("navigation", { name: "Sayfalama" });
    expect(nav).toBeInTheDocument();
    const current = screen.getByRole("button", { name: "Sayfa 2" });
    expect(current).toHaveAttribute("aria-current", "page");
    expect(current).toHaveAttribute("data-variant", "outline");
    expect(screen.getByRole("button", { name: "Sayfa 3" })).toHaveAttribute("data-variant", "ghost");

    await userEvent.click(screen.getByRole("button", { name: "Önceki sayfaya git" }));
    await userEvent.click(screen.getByRole("button", { name: "Sonraki sayfaya git" }));
    await userEvent.click(screen.getByRole("button", { name: "Sayfa 5" }));
    expect(onPageChange.mock.calls).toEqual([[1], [3], [5]]);
  });

  it.each([
    [1, "Önceki sayfaya git"],
    [5, "Sonraki sayfaya git"],
  ])("on page %i disables %s", (page, label) => {
    render(<Pagination meta={{ ...meta, page }} onPageChange={() => {}} />);
    expect(screen.getByRole("button", { name: label })).toBeDisabled();
  });
});
