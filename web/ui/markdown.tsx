// Markdown of untrusted origin (briefing files, knowledge-base articles, model
// answers) as React elements. Embedded HTML stays text, addresses outside the
// allowed schemes are emptied, and a click on a link never navigates the web
// view: an absolute address goes to the system browser.
import * as React from "react";
import ReactMarkdown, { defaultUrlTransform, type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import remend from "remend";
import { nativeBridge } from "@/session/native-bridge";
import { cn } from "./cn";

// Documents keep the renderer's own rule (relative, http, https, irc, ircs,
// mailto, xmpp); answers of a model keep only web addresses.
export type MarkdownLinkPolicy = "document" | "web";

const webAddress = /^https?:\/\//i;

export function webOnlyUrlTransform(url: string): string {
  const kept = defaultUrlTransform(url);
  return webAddress.test(kept) ? kept : "";
}

const hasScheme = /^[a-z][a-z0-9+.-]*:/i;

export function openMarkdownLink(href: string | undefined, open: (url: string) => unknown = nativeBridge.openUrlInBrowser) {
  if (!href || !hasScheme.test(href)) return;
  void Promise.resolve(open(href)).catch(() => {});
}

const components: Components = {
  // A wide table scrolls inside its own box instead of widening the page.
  table: ({ node: _node, ...props }) => (
    <div data-slot="markdown-table" className="overflow-x-auto">
      <table {...props} />
    </div>
  ),
  a: ({ node: _node, href, children, ...props }) => (
    <a
      {...props}
      href={href || undefined}
      rel="noreferrer noopener"
      onClick={(event) => {
        event.preventDefault();
        openMarkdownLink(href);
      }}
    >
      {children}
    </a>
  ),
  img: ({ node: _node, src, alt, ...props }) =>
    typeof src === "string" && src ? <img {...props} src={src} alt={alt ?? ""} loading="lazy" /> : null,
};

const remarkPlugins = [remarkGfm];

// Memoised: parsing is the costly part, and the same text renders the same.
export const Markdown = React.memo(function Markdown({
  children,
  streaming = false,
  links = "document",
  className,
  ...props
}: Omit<React.ComponentProps<"div">, "children"> & {
  children: string;
  // Closes what an unfinished answer left open (emphasis, code, links) so the
  // half-written text renders as it will when complete.
  streaming?: boolean;
  links?: MarkdownLinkPolicy;
}) {
  const text = streaming ? remend(children) : children;
  return (
    <div
      data-slot="markdown"
      className={cn("prose prose-sm max-w-none min-w-0 dark:prose-invert break-words [&_pre]:overflow-x-auto", className)}
      {...props}
    >
      <ReactMarkdown
        remarkPlugins={remarkPlugins}
        urlTransform={links === "web" ? webOnlyUrlTransform : defaultUrlTransform}
        components={components}
      >
        {text}
      </ReactMarkdown>
    </div>
  );
});
