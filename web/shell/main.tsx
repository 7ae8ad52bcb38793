import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "@/ui/styles.css";

function StartupMark() {
  return (
    <main className="flex h-screen flex-col items-center justify-center gap-3 bg-background text-foreground">
      <div className="flex size-14 items-center justify-center rounded-xl bg-primary text-2xl font-semibold text-primary-foreground">
        O
      </div>
      <h1 className="text-lg font-medium">Orvesta</h1>
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <StartupMark />
  </StrictMode>,
);
