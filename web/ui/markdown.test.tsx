import * as React from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";

// Every parse, counted around the real renderer.
const parses = vi.hoisted(() => ({ texts: [] as string[] }));
vi.mock("react-markdown", async (original) => {
  const actual = await original<typeof import("react-markdown")>();
  const React = await import("react");
  const Counted = (props: React.ComponentProps<typeof actual.default>) => {
    parses.texts.push(String(props.children));
    return React.createElement(actual.default, props);
  };
  return { ...actual, default: Counted };
});
const { Markdown, webOnlyUrlTransform } = await import("./markdown");

let ipc: FakeIpc;
beforeEach(() => {
  ipc = installFakeIpc({ handlers: { open_url_in_browser: () => null } });
});
afterEach(() => ipc.uninstall());

const opened = () => ipc.invokes.filter((call) => call.cmd === "open_url_in_browser").map((call) => call.args.url);

describe("Markdown", () => {
  it("renders GitHub-flavoured Markdown: tables, task lists, strikethrough, autolinks", () => {
    const { container } = render(
      <Markdown>{"| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] bitti\n\n~~eski~~ https://ornek.com.tr"}</Markdown>,
    );
    expect(container.querySelector("table")).not.toBeNull();
    expect(container.querySelector("input[type=checkbox]")).toBeChecked();
    expect(container.querySelector("del")).toHaveTextContent("eski");
    expect(screen.getByRole("link", { name: "https://ornek.com.tr" })).toHaveAttribute("href", "https://ornek.com.tr");
  });

  it.each(["web", "document"] as const)("keeps embedded HTML as text (%s)", (links) => {
    const { container } = render(
      <Markdown links={links}>{'Merhaba <img src=x onerror="window.__owned=1"> <script>window.__owned=2</script> <b>kalın</b>'}</Markdown>,
    );
    expect(container.querySelector("img, script, b")).toBeNull();
    expect(container.textContent).toContain("<img src=x");
    expect(container.textContent).toContain("<b>kalın</b>");
    expect((window as unknown as { __owned?: number }).__owned).toBeUndefined();
  });

  it.each([
    ["https://ornek.com.tr/a", "https://ornek.com.tr/a", "https://ornek.com.tr/a"],
    ["HTTP://ORNEK.COM", "HTTP://ORNEK.COM", "HTTP://ORNEK.COM"],
    ["mailto:ekip@ornek.com.tr", "mailto:ekip@ornek.com.tr", ""],
    ["xmpp:ekip@ornek.com.tr", "xmpp:ekip@ornek.com.tr", ""],
    ["ircs://irc.ornek.net/kanal", "ircs://irc.ornek.net/kanal", ""],
    ["raporlar/aralik.md", "raporlar/aralik.md", ""],
    ["javascript:alert(1)", "", ""],
    ["JaVaScRiPt:alert(1)", "", ""],
    ["data:text/html;base64,PGI+eDwvYj4=", "", ""],
    ["file:///etc/passwd", "", ""],
    ["vbscript:msgbox", "", ""],
  ])("address %s: document keeps %j, web keeps %j", (url, documentKept, webKept) => {
    const { unmount } = render(<Markdown>{`[bağlantı](<${url}>)`}</Markdown>);
    expect(screen.getByText("bağlantı").getAttribute("href") ?? "").toBe(documentKept);
    unmount();
    expect(webOnlyUrlTransform(url)).toBe(webKept);
    render(<Markdown links="web">{`[bağlantı](<${url}>)`}</Markdown>);
    expect(screen.getByText("bağlantı").getAttribute("href") ?? "").toBe(webKept);
  });

  it("opens an absolute link in the system browser and never navigates the page", async () => {
    const user = userEvent.setup();
    const before = window.location.href;
    render(<Markdown>{"[site](https://ornek.com.tr) [göreli](notlar.md) [kötü](javascript:alert(1))"}</Markdown>);
    await user.click(screen.getByText("site"));
    await user.click(screen.getByText("göreli"));
    await user.click(screen.getByText("kötü"));
    expect(opened()).toEqual(["https://ornek.com.tr"]);
    expect(window.location.href).toBe(before);
  });

  it("images keep only allowed addresses", () => {
    const { container } = render(<Markdown links="web">{"![a](https://ornek.com.tr/a.png) ![b](javascript:alert(1))"}</Markdown>);
    const images = [...container.querySelectorAll("img")];
    expect(images.map((img) => img.getAttribute("src"))).toEqual(["https://ornek.com.tr/a.png"]);
  });

  it("parses again only when its text or its options change, not whenever its parent renders", () => {
    function Host({ tick, text, streaming }: { tick: number; text: string; streaming?: boolean }) {
      return (
        <div data-tick={tick}>
          <Markdown links="web" streaming={streaming}>
            {text}
          </Markdown>
        </div>
      );
    }
    const { rerender, container } = render(<Host tick={0} text="**bir**" />);
    parses.texts.length = 0;
    rerender(<Host tick={1} text="**bir**" />);
    rerender(<Host tick={2} text="**bir**" />);
    expect(parses.texts).toEqual([]);
    rerender(<Host tick={3} text="**iki** ve *üç" streaming />);
    expect(parses.texts).toEqual(["**iki** ve *üç*"]);
    expect(container.querySelector("strong")).toHaveTextContent("iki");
    expect(container.querySelector("em")).toHaveTextContent("üç");
  });

  it("streaming closes what an unfinished answer left open", () => {
    const { container, rerender } = render(<Markdown streaming>{"Önemli: **kalın metin"}</Markdown>);
    expect(container.querySelector("strong")).toHaveTextContent("kalın metin");
    rerender(<Markdown>{"Önemli: **kalın metin"}</Markdown>);
    expect(container.querySelector("strong")).toBeNull();
    rerender(<Markdown streaming>{"```ts\nconst a = 1"}</Markdown>);
    expect(container.querySelector("pre code")).toHaveTextContent("const a = 1");
  });
});
