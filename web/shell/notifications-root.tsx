// The popup's screen is built with the notifications panel; until then the
// window shows just its title.
export function NotificationsRoot() {
  return (
    <main data-slot="notifications-root" className="flex h-screen items-center justify-center bg-background text-foreground">
      <h1 className="text-sm font-medium">Bildirimler</h1>
    </main>
  );
}
