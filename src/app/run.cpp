/*
 * Starts the desktop program: it brings up TLS and libcurl, then error tracking and crash
 * reporting, and builds the application context on a thread with an 8 MiB stack. It then registers
 * the shell, HTTP and updater service commands and hands everything to run_desktop_shell, whose
 * exit code ends the process. Services are described as an ordered list of named setup steps; each
 * step fills the static ServiceObjects and lends its pointers to the shell's services table. Every
 * exit path flushes stdio and calls _Exit, so static destructors never run.
 */
#include "app/run.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/assets.hpp"
#include "build_settings.hpp"
#include "file_ops/session_end.hpp"
#include "assets/csp.hpp"
#include "app/context.hpp"
#include "app/dispatcher.hpp"
#include "app/error_tracking.hpp"
#include "app/setup.hpp"
#include "net/url.hpp"
#include "app/window_events.hpp"
#include "platform/autostart.hpp"
#include "shell/capability.hpp"
#include "platform/command_line.hpp"
#include "platform/credentials.hpp"
#include "shell/deep_links.hpp"
#include "platform/desktop_dialogs.hpp"
#include "platform/desktop_status.hpp"
#include "platform/global_shortcut.hpp"
#include "platform/desktop_shell.hpp"
#include "net/http_service.hpp"
#include "platform/network_settings.hpp"
#include "platform/opener.hpp"
#include "shell/shell_service_commands.hpp"
#include "platform/single_instance.hpp"
#include "platform/startup_failure.hpp"
#include "platform/threads.hpp"
#include "platform/tls_init.hpp"
#include "platform/update_install.hpp"
#include "updater/updater.hpp"
#include "platform/volumes.hpp"
#include "shell/window_state.hpp"

namespace orv {

namespace {

constexpr int kFatalExitCode = 101;
constexpr size_t kContextStackBytes = 8 * 1024 * 1024;

// Order matters: the message goes to stderr first, then a fatal event (which blocks for up to
// about 2 s), then the platform's start-up failure report. _Exit skips destructors and atexit
// handlers, so stdio is flushed by hand.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  error_tracking::capture_fatal(message);
  platform::report_startup_failure(message);
  std::fflush(nullptr);
  std::_Exit(kFatalExitCode);
}

// The services the shell sets up, and the objects behind them, for the life
// of the process (the loop's end is the process's end).
struct ServiceObjects {
  // The shell's services table holds pointers into these members, so they must outlive the shell;
  // run keeps the struct as a function-local static.
  std::optional<platform::SingleInstance> single_instance;
  std::unique_ptr<platform::DeepLinkService> deep_links;
  std::unique_ptr<platform::Opener> opener;
  std::unique_ptr<platform::AutostartService> autostart;
  std::unique_ptr<platform::NotificationService> notifications;
  std::unique_ptr<platform::Dialogs> dialogs;
  std::unique_ptr<platform::GlobalShortcutService> global_shortcut;
  std::unique_ptr<platform::CredentialStore> credentials;
  std::unique_ptr<platform::VolumeApi> volumes;
  // Filled in by register_updater when the running executable maps to an installed copy; the
  // updater step reads it.
  std::optional<platform::InstalledCopy> installed_copy;
  std::unique_ptr<platform::TrayService> tray;
  std::unique_ptr<platform::LauncherBadge> launcher_badge;
  std::unique_ptr<platform::IdleTimeSource> idle_time;
  std::unique_ptr<platform::SystemThemeSource> system_theme;
};

// Window-state persistence: the tracker follows each window and writes the
// file when the application leaves its loop.
class WindowStateObserver : public platform::WindowObserver {
 public:
  // The second argument lists the window labels the tracker leaves out.
  WindowStateObserver(std::filesystem::path file, std::vector<std::string> excluded)
      : tracker_(std::move(file), std::move(excluded)) {}
  void on_window_created(platform::Window& window) override { tracker_.on_window_created(window); }
  void on_window_moved(platform::Window& window) override { tracker_.on_window_moved(window); }
  // A failed save is only printed to stderr; exit goes on.
  void on_exit(const std::vector<std::shared_ptr<platform::Window>>& windows) override {
    if (auto saved = tracker_.save(windows); !saved)
      std::fprintf(stderr, "Failed to save the window state: %s\n", saved.error().c_str());
  }

 private:
  platform::WindowStateTracker tracker_;
};

// Gives nullopt for text that url::parse rejects. A parsed link carries its scheme and the href
// the parser rebuilds.
std::optional<platform::ParsedLink> parse_link(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return std::nullopt;
  return platform::ParsedLink{parsed->scheme, parsed->href()};
}

// The policy is built per HTML path. The global script sources, plus the page's own script source
// when it has one, are merged into the configured content security policy by csp_for_html.
platform::AssetSource embedded_assets() {
  platform::AssetSource source;
  source.get = [](std::string_view key) { return assets::get_asset(key); };
  source.html_policy = [](std::string_view path) {
    std::vector<std::string> sources = assets::global_script_sources();
    if (auto page = assets::page_script_source(path)) sources.push_back(*page);
    return assets::csp_for_html(assets::content_security_policy(), sources);
  };
  return source;
}

// The order matters: the single-instance step is first, so a second launch hands over and exits
// before any other service is created. Steps capture objects by reference, which is valid because
// objects is a static in run, and they capture arguments by value.
std::vector<std::pair<std::string, std::function<Status(platform::Shell&)>>> ordered_services(
    ServiceObjects& objects, const std::vector<std::string>& arguments) {
  using platform::Shell;
  return {
      {"single instance",
       [&objects, arguments](Shell& shell) -> Status {
         auto acquired = platform::acquire_single_instance(shell, shell.context().identity.identifier, arguments,
                                                           on_second_instance);
         if (!acquired) {
           // Without the hand-over this process simply runs on its own.
           std::fprintf(stderr, "Single-instance check failed: %s\n", acquired.error().c_str());
           return {};
         }
         // HandedOver means the single-instance hand-over went to another instance; this process
         // exits with 0 at once, skipping destructors.
         if (acquired->role == platform::InstanceRole::HandedOver) {
           std::fflush(nullptr);
           std::_Exit(0);
         }
         objects.single_instance = std::move(*acquired);
         return {};
       }},
      {"deep links",
       [&objects, arguments](Shell& shell) -> Status {
         objects.deep_links =
             platform::make_deep_link_service(shell, shell.context().deep_link_schemes, arguments, parse_link);
         shell.services().deep_links = objects.deep_links.get();
         return {};
       }},
      {"opener",
       [&objects](Shell& shell) -> Status {
         objects.opener = platform::make_opener();
         shell.services().opener = objects.opener.get();
         return {};
       }},
      {"start at sign-in",
       [&objects](Shell& shell) -> Status {
         objects.autostart = platform::make_autostart_service();
         shell.services().autostart = objects.autostart.get();
         return {};
       }},
      {"window state",
       [](Shell& shell) -> Status {
         // The state file is .window-state.json in the shell's config directory, and the window
         // labelled notifications is not tracked.
         shell.add_window_observer(std::make_shared<WindowStateObserver>(
             shell.config_dir() / ".window-state.json", std::vector<std::string>{"notifications"}));
         return {};
       }},
      // The HTTP service's commands were registered with the bridge up front.
      {"http", [](Shell&) -> Status { return {}; }},
      {"notifications",
       [&objects](Shell& shell) -> Status {
         auto service = platform::make_notification_service(shell.context().identity.product_name);
         // Missing notifications are not fatal: the error is printed, services().notifications
         // stays unset and start-up continues.
         if (!service) {
           std::fprintf(stderr, "Desktop notifications are unavailable: %s\n", service.error().c_str());
           return {};
         }
         objects.notifications = std::move(*service);
         shell.services().notifications = objects.notifications.get();
         return {};
       }},
      // The updater's commands were registered with the bridge up front; once
      // the loop runs, this program has started and what an update left goes.
      {"updater",
       [&objects](Shell& shell) -> Status {
         // Runs only when register_updater found an installed copy. The copy is captured by value,
         // and the cleanup is posted to the UI thread rather than run inside this step.
         if (objects.installed_copy)
           shell.run_on_ui_thread([copy = *objects.installed_copy] { platform::remove_update_leftovers(copy); });
         return {};
       }},
      // Exit is the shell's own request_exit.
      {"process", [](Shell&) -> Status { return {}; }},
      {"dialogs",
       [&objects](Shell& shell) -> Status {
         objects.dialogs = platform::make_dialogs();
         shell.services().dialogs = objects.dialogs.get();
         return {};
       }},
      {"global shortcut",
       [&objects](Shell& shell) -> Status {
         objects.global_shortcut = platform::make_global_shortcut_service(shell, on_global_shortcut);
         shell.services().global_shortcut = objects.global_shortcut.get();
         return {};
       }},
      // Operating-system services the commands use, after the shell's own.
      {"credential store",
       [&objects](Shell& shell) -> Status {
         objects.credentials = platform::make_credential_store();
         shell.services().credentials = objects.credentials.get();
         return {};
       }},
      {"volumes",
       [&objects](Shell& shell) -> Status {
         objects.volumes = platform::make_volume_api();
         shell.services().volumes = objects.volumes.get();
         return {};
       }},
      // The desktop's status area and what the tray and presence read.
      {"tray",
       [&objects](Shell& shell) -> Status {
         objects.tray = platform::make_tray_service(shell);
         shell.services().tray = objects.tray.get();
         // The desktop entry installed from packaging/linux/.
         objects.launcher_badge = platform::make_launcher_badge("orvesta.desktop");
         shell.services().launcher_badge = objects.launcher_badge.get();
         return {};
       }},
      {"idle time and system theme",
       [&objects](Shell& shell) -> Status {
         objects.idle_time = platform::make_idle_time_source();
         shell.services().idle_time = objects.idle_time.get();
         objects.system_theme = platform::make_system_theme_source();
         shell.services().system_theme = objects.system_theme.get();
         return {};
       }},
  };
}

// When the executable cannot be located, copy stays an error, and the installer receives it as it
// is.
void register_updater(platform::ServiceRouter& router, const platform::AppContext& context,
                      const std::vector<std::string>& scope, const std::vector<std::string>& arguments,
                      ServiceObjects& objects) {
  Result<platform::InstalledCopy> copy = fail("the running program could not be found");
  if (auto executable = platform::running_executable())
    copy = platform::installed_copy_of(*executable, context.package_name);
  // Copied here because copy is moved into the installer below.
  if (copy) objects.installed_copy = *copy;
  platform::InstallerSettings installer;
  installer.package_name = context.package_name;
  installer.target = platform::update_target();
  installer.arch = platform::update_arch();
  // Drops element 0, as automation_mode also skips it; {prog, --x} gives {--x}, and an empty list
  // gives no arguments.
  if (!arguments.empty()) installer.arguments.assign(arguments.begin() + 1, arguments.end());
  platform::UpdaterOptions options;
  options.settings = context.updater;
  options.scope = scope;
  options.current_version = context.identity.version;
  options.limits.network_settings = platform::system_network_settings;
  options.target = installer.target;
  options.arch = installer.arch;
  options.installer = platform::make_update_installer(std::move(copy), std::move(installer));
  platform::register_updater_service(router, std::move(options));
}

[[noreturn]] void run(const std::vector<std::string>& arguments) {
  // 1. The TLS stack for the whole process (a second call keeps the first).
  platform::init_tls_stack();
  // Sets up libcurl's global state on this thread before anything else runs; start repeats the
  // call inside its own once-guard.
  curl_global_init(CURL_GLOBAL_DEFAULT);

  // 2. Error tracking before anything else can fail.
  auto tracking = error_tracking::built_in_options();
  // The endpoint is built into the binary, so a parse failure ends start-up. fatal's capture_fatal
  // does nothing here because the client has not started yet.
  if (!tracking) fatal("invalid error-tracking endpoint: " + tracking.error());
  error_tracking::start(*tracking);
  error_tracking::set_standard_tags();
  error_tracking::install_crash_handler();

  const bool automation = automation_mode(arguments, build::kAllowAutomation);

  // 3-4. Services in order, then the dispatcher, setup and window events.
  static ServiceObjects objects;
  // objects is static, so the service pointers and the closures that capture it by reference stay
  // valid for the whole process; run never returns normally.
  platform::DesktopShellParts parts;
  parts.setup.services = ordered_services(objects, arguments);
  parts.setup.invoke_handler = invoke_handler;
  parts.setup.setup = [](platform::Shell& shell) { setup_app(shell); };
  parts.setup.window_event_handler = handle_window_event;
  parts.setup.session_end_blocker = file_ops::session_end_block_reason;
  parts.setup.session_ending = [] { (void)file_ops::stop_transfer_for_session_end(); };

  // 5. The context on a thread of its own with a large stack.
  std::optional<platform::AppContext> context;
  bool context_failed = false;
  // context and context_failed are captured by reference, and the checks below rely on the thread
  // having finished when run_on_thread_with_stack returns. Only std::exception is caught inside
  // the thread.
  auto started = platform::run_on_thread_with_stack(kContextStackBytes, [&] {
    try {
      context = generated_context(embedded_assets());
    } catch (const std::exception& error) {
      std::fprintf(stderr, "the application context panicked during creation: %s\n", error.what());
      context_failed = true;
    }
  });
  // started is false when the thread could not be created at all. That differs from a throw inside
  // the thread, which sets context_failed instead.
  if (!started) fatal("unable to create thread with 8MiB stack");
  // This path does not go through fatal(): no error-tracking event is sent, only the platform
  // report, and the process exits with 101.
  if (context_failed || !context) {
    platform::report_startup_failure("the application context failed during creation");
    std::fflush(nullptr);
    std::_Exit(kFatalExitCode);
  }

  platform::register_shell_service_commands(parts.service_commands);
  platform::HttpServiceOptions http;
  // The HTTP scope comes from the first capability, and the updater receives the same scope.
  http.scope = context->capabilities.front().http_scope;
  http.network_settings = platform::system_network_settings;
  platform::register_http_service(parts.service_commands, http);
  register_updater(parts.service_commands, *context, http.scope, arguments, objects);
  // The capability list is copied into the check, so it stays valid after context is moved into
  // the shell below.
  parts.permission_check = [capabilities = context->capabilities](std::string_view label, std::string_view key) {
    return platform::capability_refusal(capabilities, label, key);
  };

  // 6-7. Build and run; the loop's end is the process's end.
  platform::DesktopShellOptions options;
  options.automation = automation;
  options.arguments = arguments;
  // context and parts are moved in. run_desktop_shell returns only when the loop ends, and its
  // code becomes the exit status.
  auto code = platform::run_desktop_shell(std::move(*context), std::move(parts), std::move(options));
  if (!code) fatal("error while running the application: " + code.error());
  std::fflush(nullptr);
  std::_Exit(*code);
}

}  // namespace

// Both conditions are needed: the build must allow automation and "--automation" must appear after
// element 0. {prog, --automation} is true only when the build allows it.
bool automation_mode(const std::vector<std::string>& arguments, bool build_allows_automation) {
  if (!build_allows_automation) return false;
  for (size_t i = 1; i < arguments.size(); ++i)
    if (arguments[i] == "--automation") return true;
  return false;
}

// run is [[noreturn]], so no return statement follows.
int desktop_main(int argc, char** argv) {
  run(platform::command_line_arguments(argc, argv));
}

}  // namespace orv
