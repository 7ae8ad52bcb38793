import * as React from "react";
import { Toaster as Sonner, toast } from "sonner";
import { ThemeContext } from "@/shell/frame/theme";

export { toast };

// The toast host; follows the resolved theme when a ThemeProvider is above it.
export function Toaster(props: React.ComponentProps<typeof Sonner>) {
  const theme = React.useContext(ThemeContext);
  return (
    <Sonner
      theme={theme?.resolvedTheme ?? "system"}
      position="bottom-right"
      className="toaster group"
      style={
        {
          "--normal-bg": "var(--popover)",
          "--normal-text": "var(--popover-foreground)",
          "--normal-border": "var(--border)",
          "--success-bg": "var(--success)",
          "--success-text": "var(--success-foreground)",
          "--success-border": "var(--success)",
          "--error-bg": "var(--destructive)",
          "--error-text": "var(--primary-foreground)",
          "--error-border": "var(--destructive)",
          // only success and error are coloured; the rest look like plain toasts
          "--info-bg": "var(--popover)",
          "--info-text": "var(--popover-foreground)",
          "--info-border": "var(--border)",
          "--warning-bg": "var(--popover)",
          "--warning-text": "var(--popover-foreground)",
          "--warning-border": "var(--border)",
          "--border-radius": "var(--radius)",
        } as React.CSSProperties
      }
      richColors
      // The library's own name is English and carries its hotkey ("Notifications alt+T").
      customAriaLabel="Anlık bildirimler"
      {...props}
    />
  );
}
