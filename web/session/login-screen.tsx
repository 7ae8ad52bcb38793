import { useState } from "react";
import { useNativeEvent } from "@/shell/bridge/use-native-event";
import { Button } from "@/ui/button";
import { Logo, makerDisplayName } from "@/ui/brand";
import { AuthEvents } from "./events";
import { buildFlavour } from "./flavour";
import { platformFromUserAgent } from "./rpc";
import { useAuth } from "./use-auth";

export function LoginScreen() {
  const { login, apiUrl } = useAuth();
  const [waiting, setWaiting] = useState(false);
  const flavour = buildFlavour(apiUrl);
  const isMac = platformFromUserAgent(typeof navigator === "undefined" ? "" : navigator.userAgent) === "macos";

  // The responder's deadline or a failed sign-in makes the button usable again.
  useNativeEvent(AuthEvents.FLOW_FAILED, () => setWaiting(false));

  async function handleLogin() {
    setWaiting(true);
    try {
      await login();
    } catch {
      setWaiting(false);
    }
  }

  return (
    <div data-slot="login-screen" className="flex h-full flex-col">
      {isMac && <div data-drag-region className="h-7 w-full shrink-0" />}
      <div className="flex flex-1 items-center justify-center">
        <div className="flex w-full max-w-96 flex-col items-center gap-8 px-6">
          <Logo title={makerDisplayName} className="size-28" />
          <div className="flex w-full flex-col gap-3">
            <Button size="lg" className="w-full" disabled={waiting} onClick={handleLogin}>
              {waiting ? "Tarayıcıdan giriş bekleniyor..." : "Tarayıcıda Giriş Yap"}
            </Button>
            {waiting && (
              <p className="text-center text-sm text-muted-foreground">
                Tarayıcıda giriş yaptıktan sonra otomatik olarak yönlendirileceksiniz.
              </p>
            )}
          </div>
          {flavour !== "release" && (
            <div className="flex flex-col items-center gap-1 text-center">
              <p className="font-mono text-xs text-muted-foreground">{apiUrl}</p>
              {flavour === "dev-production" && (
                <p className="text-xs font-medium text-destructive">Canlı sunucu — oturum uygulama kapanınca biter.</p>
              )}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
