/*
 * Registers the shell's built-in commands on a ServiceRouter under keys of the form "group|name",
 * such as "window|show" or "app|version". Each handler reads the call's JSON arguments, acts on
 * the shell, a window or one of the optional services in Services, and answers through the call's
 * responder. Synchronous results go through the answer helpers, which turn a Status or Result into
 * resolve or reject. Dialog handlers instead move the responder into a shared pointer that their
 * completion callback answers. When a service is absent, some commands reject and others resolve a
 * neutral value; out-of-range numeric arguments throw std::invalid_argument.
 */
#include "shell/shell_service_commands.hpp"

#include <fmt/format.h>

namespace orv::platform {

namespace {

// A successful Status carries no value, so it resolves with JSON null; a failure rejects with the
// error text.
void answer(ServiceCall& call, const Status& status) {
  if (status)
    call.responder.resolve(Json(nullptr));
  else
    call.responder.reject(Json(status.error()));
}

// Resolves with the result's value converted to Json, so T must be convertible to Json; a failure
// rejects with the error text.
template <class T>
void answer(ServiceCall& call, const Result<T>& result) {
  if (result)
    call.responder.resolve(Json(*result));
  else
    call.responder.reject(Json(result.error()));
}

// The window named by the call's "label" argument, else the caller's own.
std::shared_ptr<Window> target_window(Shell& shell, const ServiceCall& call) {
  // The caller's own window is the default; a "label" argument that is not a string is ignored
  // rather than rejected.
  std::string label = call.window_label;
  if (auto it = call.args.find("label"); it != call.args.end() && it->is_string()) label = it->get<std::string>();
  return shell.window(label);
}

// X11 and Win32 both keep window sizes below 2^15 pixels.
constexpr double kLargestWindowSide = 32767;

// A window side in logical pixels, checked before anything converts it to an
// integer (an out-of-range double-to-int conversion is undefined behaviour).
double window_side_arg(const Json& args, const char* key) {
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
  // For example, 0.5 and 40000 throw, while 1 and 32767 pass.
  auto it = args.find(key);
  if (it == args.end() || !it->is_number() || !(it->get<double>() >= 1 && it->get<double>() <= kLargestWindowSide))
    throw std::invalid_argument(fmt::format("`{}` must be a number from 1 to {}", key, kLargestWindowSide));
  return it->get<double>();
}

using WindowOperation = std::function<void(Window&, ServiceCall&)>;

// Wraps a window operation with the lookup of the target window, so each window command needs only
// its own body.
void add_window_command(ServiceRouter& router, const std::string& name, WindowOperation operation) {
  // The name is captured for the error text; an unknown label or a closed window rejects before
  // the operation runs.
  router.add("window|" + name, [name, operation](Shell& shell, ServiceCall& call) {
    auto window = target_window(shell, call);
    if (!window) {
      call.responder.reject(Json(fmt::format("window not found for {}", name)));
      return;
    }
    operation(*window, call);
  });
}

Json monitor_json(const Monitor& monitor) {
  return Json{{"name", monitor.name},
              {"position", {{"x", monitor.position.x}, {"y", monitor.position.y}}},
              {"size", {{"width", monitor.size.width}, {"height", monitor.size.height}}},
              {"scaleFactor", monitor.scale_factor}};
}

void register_window_commands(ServiceRouter& router) {
  // Every entry is a no-argument member that returns Status and becomes its own command, such as
  // "window|minimize". The flag table below works the same way, with Result<bool>.
  const std::vector<std::pair<std::string, Status (Window::*)()>> actions = {
      {"show", &Window::show},         {"hide", &Window::hide},         {"unminimize", &Window::unminimize},
      {"minimize", &Window::minimize}, {"maximize", &Window::maximize}, {"unmaximize", &Window::unmaximize},
      {"set_focus", &Window::set_focus}, {"center", &Window::center},   {"close", &Window::close},
  };
  for (const auto& [name, member] : actions)
    add_window_command(router, name, [member](Window& window, ServiceCall& call) { answer(call, (window.*member)()); });

  const std::vector<std::pair<std::string, Result<bool> (Window::*)()>> flags = {
      {"is_visible", &Window::is_visible},     {"is_focused", &Window::is_focused},
      {"is_minimized", &Window::is_minimized}, {"is_maximized", &Window::is_maximized},
      {"is_decorated", &Window::is_decorated}, {"is_fullscreen", &Window::is_fullscreen},
  };
  for (const auto& [name, member] : flags)
    add_window_command(router, name, [member](Window& window, ServiceCall& call) { answer(call, (window.*member)()); });

  add_window_command(router, "scale_factor", [](Window& window, ServiceCall& call) { answer(call, window.scale_factor()); });
  add_window_command(router, "title", [](Window& window, ServiceCall& call) { answer(call, window.title()); });
  // Both sides are checked before set_size runs, so a missing or out-of-range height rejects the
  // call even when the width is valid.
  add_window_command(router, "set_size", [](Window& window, ServiceCall& call) {
    answer(call, window.set_size({window_side_arg(call.args, "width"), window_side_arg(call.args, "height")}));
  });
  add_window_command(router, "set_min_size", [](Window& window, ServiceCall& call) {
    auto width = call.args.find("width");
    // A missing or null width clears the minimum size. Any other width requires a valid height as
    // well.
    if (width == call.args.end() || width->is_null()) {
      answer(call, window.set_min_size(std::nullopt));
      return;
    }
    answer(call, window.set_min_size(LogicalSize{window_side_arg(call.args, "width"), window_side_arg(call.args, "height")}));
  });
  add_window_command(router, "set_resizable", [](Window& window, ServiceCall& call) {
    // Without a "resizable" argument the window becomes resizable.
    answer(call, window.set_resizable(call.args.value("resizable", true)));
  });
  add_window_command(router, "set_theme", [](Window& window, ServiceCall& call) {
    std::optional<Theme> theme;
    // Exactly "dark" selects Dark and any other string selects Light. A missing or non-string
    // theme passes nullopt.
    if (auto it = call.args.find("theme"); it != call.args.end() && it->is_string())
      theme = it->get<std::string>() == "dark" ? Theme::Dark : Theme::Light;
    answer(call, window.set_theme(theme));
  });
  add_window_command(router, "outer_position", [](Window& window, ServiceCall& call) {
    auto position = window.outer_position();
    // The error is rewrapped as a failed Status so that answer rejects with its text. inner_size,
    // outer_size and the monitor commands below do the same.
    if (!position) return answer(call, Status(std::unexpected(position.error())));
    call.responder.resolve(Json{{"x", position->x}, {"y", position->y}});
  });
  add_window_command(router, "inner_size", [](Window& window, ServiceCall& call) {
    auto size = window.inner_size();
    if (!size) return answer(call, Status(std::unexpected(size.error())));
    call.responder.resolve(Json{{"width", size->width}, {"height", size->height}});
  });
  add_window_command(router, "outer_size", [](Window& window, ServiceCall& call) {
    auto size = window.outer_size();
    if (!size) return answer(call, Status(std::unexpected(size.error())));
    call.responder.resolve(Json{{"width", size->width}, {"height", size->height}});
  });
  add_window_command(router, "current_monitor", [](Window& window, ServiceCall& call) {
    auto monitor = window.current_monitor();
    if (!monitor) return answer(call, Status(std::unexpected(monitor.error())));
    // A successful lookup may still find no monitor; that case resolves null rather than
    // rejecting.
    call.responder.resolve(*monitor ? monitor_json(**monitor) : Json(nullptr));
  });
  add_window_command(router, "available_monitors", [](Window& window, ServiceCall& call) {
    auto monitors = window.available_monitors();
    if (!monitors) return answer(call, Status(std::unexpected(monitors.error())));
    Json list = Json::array();
    for (const auto& monitor : *monitors) list.push_back(monitor_json(monitor));
    call.responder.resolve(list);
  });
}

void register_app_commands(ServiceRouter& router) {
  router.add("app|version", [](Shell& shell, ServiceCall& call) { call.responder.resolve(shell.context().identity.version); });
  router.add("app|name", [](Shell& shell, ServiceCall& call) { call.responder.resolve(shell.context().identity.product_name); });
  router.add("app|identifier",
             [](Shell& shell, ServiceCall& call) { call.responder.resolve(shell.context().identity.identifier); });
}

void register_event_commands(ServiceRouter& router) {
  router.add("event|emit", [](Shell& shell, ServiceCall& call) {
    auto event = call.args.find("event");
    if (event == call.args.end() || !event->is_string() || event->get_ref<const std::string&>().empty()) {
      call.responder.reject(Json("`event` must be a non-empty string"));
      return;
    }
    shell.emit(event->get<std::string>(), call.args.value("payload", Json(nullptr)));
    call.responder.resolve(Json(nullptr));
  });
}

void register_dialog_commands(ServiceRouter& router) {
  router.add("dialog|open", [](Shell& shell, ServiceCall& call) {
    Dialogs* dialogs = shell.services().dialogs;
    if (!dialogs) return call.responder.reject(Json("dialogs are not available"));
    // The title is read with operator[] only after confirming that it is a string; otherwise an
    // empty title is used.
    std::string title = call.args.value("title", Json("")).is_string() ? call.args["title"].get<std::string>() : "";
    // The call's responder is moved out so that the folder callback, which may run after this
    // handler returns, can still answer.
    auto responder = std::make_shared<Responder>(std::move(call.responder));
    dialogs->pick_folder(title, [responder](Result<std::optional<std::string>> chosen) {
      if (!chosen) return responder->reject(Json(chosen.error()));
      responder->resolve(*chosen ? Json(**chosen) : Json(nullptr));
    });
  });
  router.add("dialog|message", [](Shell& shell, ServiceCall& call) {
    Dialogs* dialogs = shell.services().dialogs;
    if (!dialogs) return call.responder.reject(Json("dialogs are not available"));
    auto text = [&](const char* key) -> std::optional<std::string> {
      auto it = call.args.find(key);
      if (it == call.args.end() || !it->is_string()) return std::nullopt;
      return it->get<std::string>();
    };
    MessageDialogOptions options;
    options.message = text("message").value_or("");
    // With no "title", the dialog uses the product name. With no "cancelLabel", the option stays
    // empty rather than defaulting.
    options.title = text("title").value_or(shell.context().identity.product_name);
    options.kind = text("kind").value_or("info");
    options.ok_label = text("okLabel").value_or("OK");
    // Left as an optional, so an absent key passes nullopt through to the dialog options.
    options.cancel_label = text("cancelLabel");
    auto responder = std::make_shared<Responder>(std::move(call.responder));
    dialogs->message(options, [responder](Result<std::string> pressed) {
      if (!pressed) return responder->reject(Json(pressed.error()));
      responder->resolve(Json(*pressed));
    });
  });
}

std::string permission_text(NotificationPermission permission) {
  switch (permission) {
    case NotificationPermission::Granted: return "granted";
    case NotificationPermission::Denied: return "denied";
    case NotificationPermission::Prompt: break;
  }
  // Prompt breaks out of the switch, and so does any value the switch does not list; both report
  // "default".
  return "default";
}

void register_notification_commands(ServiceRouter& router) {
  router.add("notification|is_permission_granted", [](Shell& shell, ServiceCall& call) {
    NotificationService* notifications = shell.services().notifications;
    // A missing notification service reads as not granted instead of rejecting.
    call.responder.resolve(Json(notifications && notifications->permission() == NotificationPermission::Granted));
  });
  router.add("notification|request_permission", [](Shell& shell, ServiceCall& call) {
    NotificationService* notifications = shell.services().notifications;
    // Without the service, the answer is "denied" and no request is made.
    call.responder.resolve(
        Json(notifications ? permission_text(notifications->request_permission()) : std::string("denied")));
  });
  router.add("notification|notify", [](Shell& shell, ServiceCall& call) {
    NotificationService* notifications = shell.services().notifications;
    if (!notifications) return call.responder.reject(Json("desktop notifications are not available"));
    auto text = [&](const char* key) -> std::optional<std::string> {
      auto it = call.args.find(key);
      if (it == call.args.end() || !it->is_string()) return std::nullopt;
      return it->get<std::string>();
    };
    // Title and body default to empty strings. The sound stays nullopt when it is absent or not a
    // string.
    answer(call, notifications->show(text("title").value_or(""), text("body").value_or(""), text("sound")));
  });
}

void register_deep_link_and_process_commands(ServiceRouter& router) {
  router.add("deep-link|get_current", [](Shell& shell, ServiceCall& call) {
    DeepLinkService* deep_links = shell.services().deep_links;
    // A missing deep-link service resolves null, the same answer as an empty link list.
    if (!deep_links) return call.responder.resolve(Json(nullptr));
    auto links = deep_links->current();
    if (!links) return call.responder.reject(Json(links.error()));
    call.responder.resolve(links->empty() ? Json(nullptr) : Json(*links));
  });
  router.add("process|exit", [](Shell& shell, ServiceCall& call) {
    int code = 0;
    // A non-integer code, such as 1.5 or "3", is ignored and the exit code stays 0. An integer
    // must fit one byte: 3 gives 3, while 256 or -1 throws.
    if (auto it = call.args.find("code"); it != call.args.end() && it->is_number_integer()) {
      // An exit status is one byte; anything else is not a code a page means.
      if (it->get<int64_t>() < 0 || it->get<int64_t>() > 255) throw std::invalid_argument("`code` must be from 0 to 255");
      code = static_cast<int>(it->get<int64_t>());
    }
    // The answer is given first, because request_exit can end the process at once when the loop is
    // not running.
    call.responder.resolve(Json(nullptr));
    shell.request_exit(code);
  });
}

}  // namespace

// Registration order decides nothing here, because each group adds distinct keys.
void register_shell_service_commands(ServiceRouter& router) {
  register_window_commands(router);
  register_app_commands(router);
  register_event_commands(router);
  register_dialog_commands(router);
  register_notification_commands(router);
  register_deep_link_and_process_commands(router);
}

}  // namespace orv::platform
