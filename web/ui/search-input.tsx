import * as React from "react";
import { Search, X } from "lucide-react";
import { Button } from "./button";
import { cn } from "./cn";
import { Input } from "./input";

// A search field with its icon and, while it holds text, a clear button. The
// caller names the field: a placeholder alone is no accessible name.
export function SearchInput({
  label,
  value,
  onValueChange,
  clearLabel = "Aramayı temizle",
  className,
  ...props
}: Omit<React.ComponentProps<"input">, "value" | "onChange" | "type"> & {
  label: string;
  value: string;
  onValueChange: (value: string) => void;
  clearLabel?: string;
}) {
  const field = React.useRef<HTMLInputElement>(null);
  const clear = () => {
    onValueChange("");
    // The button vanishes with the text; the focus would fall to the page's body.
    field.current?.focus();
  };
  return (
    <div data-slot="search-input" className={cn("relative", className)}>
      <Search className="pointer-events-none absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
      <Input
        ref={field}
        aria-label={label}
        value={value}
        onChange={(event) => onValueChange(event.target.value)}
        className="px-8"
        {...props}
      />
      {value && (
        <Button
          variant="ghost"
          size="icon-xs"
          className="absolute top-1/2 right-1.5 -translate-y-1/2"
          aria-label={clearLabel}
          onClick={clear}
        >
          <X aria-hidden />
        </Button>
      )}
    </div>
  );
}
