import { describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Button } from "./button";
import { Badge } from "./badge";
import { Dialog, DialogContent, DialogDescription, DialogTitle, DialogTrigger } from "./dialog";
import { Progress } from "./progress";
import { initials } from "./avatar";
import { Logo } from "./brand";
import { ErrorState } from "./error-state";
import { Switch } from "./switch";
import { Input } from "./input";
import { Textarea } from "./textarea";
import { Toaster } from "./toaster";

describe("Button", () => {
  it("marks its variant and size and lets the caller's classes win", () => {
    render(
      <Button variant="outline" size="sm" className="h-12">
        Değiştir
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Değiştir" });
    expect(button).toHaveAttribute("data-slot", "button");
    expect(button).toHaveAttribute("data-variant", "outline");
    expect(button).toHaveAttribute("data-size", "sm");
    expect(button).toHaveClass("h-12");
    expect(button).not.toHaveClass("h-8");
  });

  it("hands its properties to the child with asChild", () => {
    render(
      <Button asChild variant="link">
        <a href="/x">Bağlantı</a>
      </Button>,
    );
    const link = screen.getByRole("link", { name: "Bağlantı" });
    expect(link).toHaveAttribute("data-slot", "button");
    expect(link).toHaveAttribute("data-variant", "link");
  });

  it("defaults to the default variant and size", () => {
    render(<Badge>Yeni</Badge>);
    render(<Button>Kaydet</Button>);
    expect(screen.getByRole("button")).toHaveAttribute("data-variant", "default");
    expect(screen.getByRole("button")).toHaveAttribute("data-size", "default");
    expect(screen.getByText("Yeni")).toHaveAttribute("data-variant", "default");
  });
});

describe("Dialog", () => {
  it.each([
    [undefined, "Kapat"],
    ["Pencereyi kapat", "Pencereyi kapat"],
  ])("announces its close button with %j as %j and closes", async (closeLabel, name) => {
    render(
      <Dialog>
        <DialogTrigger>Aç</DialogTrigger>
        <DialogContent closeLabel={closeLabel}>
          <DialogTitle>Başlık</DialogTitle>
          <DialogDescription>Açıklama</DialogDescription>
        </DialogContent>
      </Dialog>,
    );
    await userEvent.click(screen.getByRole("button", { name: "Aç" }));
    expect(screen.getByRole("dialog", { name: "Başlık" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("can leave the close button out", async () => {
    render(
      <Dialog open>
        <DialogContent showCloseButton={false}>
          <DialogTitle>Başlık</DialogTitle>
          <DialogDescription>Açıklama</DialogDescription>
        </DialogContent>
      </Dialog>,
    );
    expect(screen.queryByRole("button", { name: "Kapat" })).not.toBeInTheDocument();
  });
});

describe("Progress", () => {
  it.each([
    [30, "translateX(-70%)"],
    [undefined, "translateX(-100%)"],
    [100, "translateX(-0%)"],
  ])("value %s shifts the indicator by %s", (value, transform) => {
    const { container } = render(<Progress value={value} />);
    const indicator = container.querySelector<HTMLElement>('[data-slot="progress-indicator"]')!;
    expect(indicator.style.transform).toBe(transform);
  });
});

describe("initials", () => {
  it.each([
    ["ayşe nur yılmaz", "AN"],
    ["Kerem", "K"],
    ["ilker çelik", "İÇ"],
    ["", ""],
    [null, ""],
  ])("%j -> %j", (name, letters) => {
    expect(initials(name)).toBe(letters);
  });
});

describe("Logo", () => {
  it("is an image labelled by its title, else hidden", () => {
    const { container, rerender } = render(<Logo title="Quillfen." />);
    expect(screen.getByRole("img", { name: "Quillfen." })).toHaveAttribute("viewBox", "0 0 350 350");
    rerender(<Logo />);
    expect(screen.queryByRole("img")).not.toBeInTheDocument();
    expect(container.querySelector("svg")).toHaveAttribute("aria-hidden", "true");
  });
});

describe("ErrorState", () => {
  it("shows the defaults and a retry that is disabled while retrying", async () => {
    const onRetry = vi.fn();
    const { rerender } = render(<ErrorState onRetry={onRetry} />);
    const alert = screen.getByRole("alert");
    expect(alert).toHaveTextContent("İçerik yüklenemedi");
    expect(alert).toHaveTextContent("Bir bağlantı sorunu oluştu. Lütfen tekrar deneyin.");
    await userEvent.click(screen.getByRole("button", { name: "Tekrar Dene" }));
    expect(onRetry).toHaveBeenCalledTimes(1);
    rerender(<ErrorState onRetry={onRetry} retrying />);
    expect(screen.getByRole("button", { name: "Tekrar Dene" })).toBeDisabled();
  });

  it("has no retry without an action", () => {
    render(<ErrorState />);
    expect(screen.queryByRole("button")).not.toBeInTheDocument();
  });
});

describe("Switch", () => {
  it("toggles and reports the new value", async () => {
    const onCheckedChange = vi.fn();
    render(<Switch id="verify-source" checked={false} onCheckedChange={onCheckedChange} />);
    const control = screen.getByRole("switch");
    expect(control).toHaveAttribute("data-slot", "switch");
    expect(control).toHaveAttribute("data-size", "default");
    await userEvent.click(control);
    expect(onCheckedChange).toHaveBeenCalledWith(true);
  });
});

describe("text fields", () => {
  const textSize = /^text-(xs|sm|base|lg|\d?xl)$/;
  const widthVariant = /^(sm|md|lg|xl|2xl|min-.+|max-.+|@.+)$/;

  it.each([
    ["Input", () => render(<Input placeholder="Ara" />).getByPlaceholderText("Ara")],
    ["Textarea", () => render(<Textarea placeholder="Not" />).getByPlaceholderText("Not")],
  ])("%s keeps base-size text at every window width", (_name, field) => {
    const classes = field().className.split(/\s+/);
    expect(classes).toContain("text-base");
    // A size behind a breakpoint (md:text-sm) would shrink the text in wide windows.
    const conditional = classes.filter((name) => {
      const parts = name.split(":");
      return textSize.test(parts.at(-1)!) && parts.slice(0, -1).some((variant) => widthVariant.test(variant));
    });
    expect(conditional).toEqual([]);
  });

  it("lets the caller set another size", () => {
    const { getByRole } = render(<Input className="text-sm" />);
    expect(getByRole("textbox").className.split(/\s+/)).not.toContain("text-base");
  });
});

describe("Toaster", () => {
  it("names its live region in Turkish, without the library's English default", () => {
    // jsdom has no matchMedia; the library asks it for the system theme.
    vi.stubGlobal("matchMedia", (media: string) => ({
      matches: false,
      media,
      addEventListener() {},
      removeEventListener() {},
      addListener() {},
      removeListener() {},
    }));
    try {
      render(<Toaster />);
      const region = screen.getByRole("region", { name: "Anlık bildirimler" });
      expect(region).toHaveAttribute("aria-live", "polite");
      expect(screen.queryByRole("region", { name: /Notifications/ })).not.toBeInTheDocument();
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
