// Global shortcuts through keybinder-3.0: a passive key grab on the X11 root
// window. keybinder reports presses only, so releases are never delivered.
#include <keybinder.h>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <map>

#include "platform/global_shortcut.hpp"

namespace orv::platform {

namespace {

bool session_has_x11_display() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) && keybinder_supported();
#else
  return false;
#endif
}

// keybinder's set-up opens an X display of its own and keeps it for the rest
// of the process: do it once, however many services come and go.
void init_keybinder_once() {
  static const bool initialised = (keybinder_init(), true);
  (void)initialised;
}

class KeybinderShortcuts;

// What keybinder hands back on a press: the service and the accelerator as registered.
struct Binding {
  KeybinderShortcuts* owner = nullptr;
  std::string accelerator;
  std::string keystring;
};

class KeybinderShortcuts : public GlobalShortcutService {
 public:
  KeybinderShortcuts(Shell& shell, ShortcutHandler handler) : shell_(shell), handler_(std::move(handler)) {}
  ~KeybinderShortcuts() override {
    for (auto& [accelerator, binding] : bindings_) keybinder_unbind(binding->keystring.c_str(), &on_press);
  }

  Status register_accelerator(const std::string& accelerator) override {
    auto parsed = parse_accelerator(accelerator);
    if (!parsed) return fail(parsed.error());
    if (!session_has_x11_display())
      return fail("global shortcuts are unsupported in this session (no X11 display)");
    if (bindings_.count(accelerator)) return fail(accelerator + " is already registered");
    init_keybinder_once();
    auto binding = std::make_unique<Binding>(Binding{this, accelerator, gtk_accelerator_text(*parsed)});
    if (!keybinder_bind(binding->keystring.c_str(), &on_press, binding.get()))
      return fail("could not grab " + accelerator + "; another program may hold this key combination");
    bindings_.emplace(accelerator, std::move(binding));
    return {};
  }

  Status unregister_accelerator(const std::string& accelerator) override {
    auto it = bindings_.find(accelerator);
    if (it == bindings_.end()) return fail(accelerator + " is not registered");
    keybinder_unbind(it->second->keystring.c_str(), &on_press);
    bindings_.erase(it);
    return {};
  }

  bool is_registered(const std::string& accelerator) override { return bindings_.count(accelerator) > 0; }

 private:
  // Runs on the UI thread, from keybinder's X event filter.
  static void on_press(const char*, void* user_data) {
    auto* binding = static_cast<Binding*>(user_data);
    binding->owner->handler_(binding->owner->shell_, binding->accelerator, ShortcutEventState::Pressed);
  }

  Shell& shell_;
  ShortcutHandler handler_;
  std::map<std::string, std::unique_ptr<Binding>> bindings_;
};

}  // namespace

std::unique_ptr<GlobalShortcutService> make_global_shortcut_service(Shell& shell, ShortcutHandler handler) {
  return std::make_unique<KeybinderShortcuts>(shell, std::move(handler));
}

}  // namespace orv::platform
