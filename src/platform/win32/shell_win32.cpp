// Win32 backend of the desktop shell: top-level windows each hosting a
// WebView2 view (webview2/), the bridge on chrome.webview, the embedded assets
// served on our own origin, the taskbar overlay icon, the message loop.
//
// Every window and view call happens on the UI thread (the thread that runs
// the loop); calls from other threads are posted to it (shell_ui_win32) and,
// when they give an answer, waited for.
#include <windows.h>
#include <dwmapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "platform/desktop_shell.hpp"
#include "shell/shell_base.hpp"
#include "shell/web_content.hpp"
#include "platform/win32/shell_backdrop_win32.hpp"
#include "platform/win32/shell_frame_win32.hpp"
#include "platform/win32/shell_icon_win32.hpp"
#include "platform/win32/shell_tray_win32.hpp"
#include "platform/win32/shell_session_win32.hpp"
#include "platform/win32/shell_ui_win32.hpp"
#include "platform/win32/startup_failure_win32.hpp"
#include "platform/win32/webview2/com_support.hpp"
#include "platform/win32/webview2/webview2_host.hpp"
#include "platform/win32/webview2/webview2_loader.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform {

namespace {

using win32::narrow;
using win32::on_ui;
using win32::on_ui_thread;
using win32::post_to_ui;
using win32::widen;

// The origin the views serve the embedded assets on; make_window passes it as the first field of
// each view's options.
constexpr std::string_view kOrigin = kWebView2PageOrigin;
// Emitted to a window's page on WM_ACTIVATE with a JSON boolean: true when the window gained
// activation, false when it lost it.
constexpr const char* kFocusChangedEvent = "orvesta://focus-changed";
constexpr const wchar_t* kWindowClass = win32::kShellWindowClass;
// The resource loaded for both the large and the small icon of the shell's window class in
// register_window_class.
constexpr int kApplicationIcon = win32::kApplicationIconGroup;
// While the session's end is held, how often the main window asks again
// whether it still has to be.
constexpr UINT_PTR kSessionHoldTimer = 0x5E55;
// Every 500 ms session_hold_check asks the blocker again, so the hold is let go at most about half
// a second after the blocker stops giving a reason.
constexpr UINT kSessionHoldCheckMs = 500;

// GetDpiForWindow is looked up once, at run time, and is used when present. Otherwise, or for a
// null window, or when it answers 0, the screen's LOGPIXELSX is used, and 96 when even that is not
// positive.
UINT dpi_of(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi && window) {
    const UINT dpi = get_dpi(window);
    if (dpi) return dpi;
  }
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  // A screen reporting 144 gives 144 here, which scale_of turns into 1.5.
  return dpi > 0 ? UINT(dpi) : 96;
}

// Logical-to-physical factor of the window, e.g. 120 dpi gives 1.25; make_window multiplies the
// definition's x and y by it.
double scale_of(HWND window) { return dpi_of(window) / 96.0; }

// shcore.dll is loaded once and kept for the life of the process; GetDpiForMonitor is looked up in
// it once.
UINT monitor_dpi(HMONITOR monitor) {
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static HMODULE shcore = ::LoadLibraryW(L"shcore.dll");
  static auto get_dpi = shcore ? reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(
                                     ::GetProcAddress(shcore, "GetDpiForMonitor")))
                               : nullptr;
  UINT x = 96, y = 96;
  // Only a successful call with a nonzero horizontal DPI is trusted; anything else falls back to
  // dpi_of(nullptr), the screen's DPI.
  if (get_dpi && SUCCEEDED(get_dpi(monitor, 0 /* effective */, &x, &y)) && x) return x;
  return dpi_of(nullptr);
}

// Builds the public record of one monitor: device name, full rectangle, work rectangle (the
// monitor minus the taskbar and other docked bars) and scale.
Monitor monitor_record(HMONITOR handle) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(handle, &info);
  Monitor monitor;
  monitor.name = narrow(info.szDevice);
  monitor.position = {info.rcMonitor.left, info.rcMonitor.top};
  // Sizes are right minus left and bottom minus top, e.g. a monitor from x -1920 to 0 is 1920
  // wide.
  monitor.size = {uint32_t(info.rcMonitor.right - info.rcMonitor.left), uint32_t(info.rcMonitor.bottom - info.rcMonitor.top)};
  monitor.work_position = {info.rcWork.left, info.rcWork.top};
  monitor.work_size = {uint32_t(info.rcWork.right - info.rcWork.left), uint32_t(info.rcWork.bottom - info.rcWork.top)};
  monitor.scale_factor = monitor_dpi(handle) / 96.0;
  return monitor;
}

// The lambda captures nothing, so it converts to the plain callback EnumDisplayMonitors needs; the
// vector travels through the LPARAM, and returning TRUE keeps the enumeration going over every
// monitor.
std::vector<Monitor> all_monitors() {
  std::vector<Monitor> monitors;
  ::EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<Monitor>*>(data)->push_back(monitor_record(monitor));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

// The theme Windows applications follow (the tray follows the system's own).
bool apps_use_dark_theme() {
  // light starts at 1, so a missing or unreadable value reads as the light theme; only a stored 0
  // means dark.
  DWORD light = 1, size = sizeof(light);
  if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
    return false;
  return light == 0;
}

class Win32Shell;

// One top-level window and, once created, its view. Each public operation goes through act, ask or
// on_ui, so it runs on the UI thread and waits there; after WM_DESTROY window_ is null and each of
// them fails with "gone". Shared ownership lets posted work and the window procedure keep the
// object alive.
class Win32Window final : public Window, public std::enable_shared_from_this<Win32Window> {
 public:
  // The theme is read from the registry when the window object is made. A minimum size exists only
  // when either side is given; the missing side becomes 1, e.g. min_width 400 alone gives {400,
  // 1}.
  Win32Window(Win32Shell& shell, const WindowDefinition& definition)
      : shell_(shell),
        label_(definition.label),
        frame_key_(make_frame_key()),
        transparent_(definition.transparent),
        dark_(apps_use_dark_theme()) {
    if (definition.min_width || definition.min_height)
      min_size_ = LogicalSize{definition.min_width.value_or(1), definition.min_height.value_or(1)};
  }

  const std::string& label() const override { return label_; }
  const std::string& frame_key() const { return frame_key_; }
  HWND hwnd() const { return window_; }
  void attach(HWND window) { window_ = window; }
  // Called when the asynchronous view creation completes; the window may already have been sized,
  // shown or hidden, so the view takes the current client rectangle and visibility.
  void attach_view(std::shared_ptr<webview2::WebView> view) {
    view_ = std::move(view);
    resize_view();
    view_->set_visible(::IsWindowVisible(window_) != FALSE);
  }
  webview2::WebView* view() const { return view_.get(); }

  // A minimized window is restored rather than just shown, so it comes back to its normal frame.
  Status show() override {
    return act([this] {
      ::ShowWindow(window_, ::IsIconic(window_) ? SW_RESTORE : SW_SHOW);
      if (view_) view_->set_visible(true);
    });
  }
  Status hide() override {
    return act([this] {
      ::ShowWindow(window_, SW_HIDE);
      if (view_) view_->set_visible(false);
    });
  }
  // Only a minimized window is touched; a normal or hidden one stays as it is.
  Status unminimize() override {
    return act([this] {
      if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
    });
  }
  Status minimize() override { return act([this] { ::ShowWindow(window_, SW_MINIMIZE); }); }
  Status maximize() override { return act([this] { ::ShowWindow(window_, SW_MAXIMIZE); }); }
  Status unmaximize() override {
    return act([this] {
      if (::IsZoomed(window_)) ::ShowWindow(window_, SW_RESTORE);
    });
  }
  // Keyboard focus is passed on to the view as well, so typing reaches the page rather than the
  // host window.
  Status set_focus() override {
    return act([this] {
      ::SetForegroundWindow(window_);
      ::SetFocus(window_);
      if (view_) view_->focus();
    });
  }
  // Example: a work area 1920 wide and a window 2000 wide give (1920 - 2000) / 2 = -40, clamped to
  // 0, so x is the work area's left edge.
  Status center() override {
    return act([this] {
      MONITORINFO info{};
      info.cbSize = sizeof(info);
      ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &info);
      RECT frame{};
      ::GetWindowRect(window_, &frame);
      const LONG width = frame.right - frame.left, height = frame.bottom - frame.top;
      const RECT& work = info.rcWork;
      // A window larger than the work area keeps its top-left corner inside it.
      const LONG x = work.left + std::max<LONG>(0, (work.right - work.left - width) / 2);
      const LONG y = work.top + std::max<LONG>(0, (work.bottom - work.top - height) / 2);
      ::SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    });
  }
  Status close() override;
  // Logical pixels, clamped to the minimum size and turned into an outer frame at the window's DPI
  // by set_client_size.
  Status set_size(LogicalSize size) override {
    return act([this, size] { set_client_size(size); });
  }
  // Only stored: the new minimum takes effect at the next WM_GETMINMAXINFO or set_client_size; the
  // current size is not changed.
  Status set_min_size(std::optional<LogicalSize> size) override {
    return act([this, size] { min_size_ = size; });
  }
  // A style change alone does not redraw the frame; SWP_FRAMECHANGED makes the system recompute
  // and repaint it with the new style.
  Status set_resizable(bool resizable) override {
    return act([this, resizable] {
      LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
      style = resizable ? (style | WS_THICKFRAME | WS_MAXIMIZEBOX) : (style & ~LONG_PTR(WS_THICKFRAME | WS_MAXIMIZEBOX));
      ::SetWindowLongPtrW(window_, GWL_STYLE, style);
      ::SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    });
  }
  // No theme means follow the system: the frame takes the registry's theme now, and
  // system_theme_changed keeps it following later.
  Status set_theme(std::optional<Theme> theme) override {
    return act([this, theme] {
      // The frame follows; the page follows prefers-color-scheme by itself.
      BOOL dark = theme ? BOOL(*theme == Theme::Dark) : BOOL(apps_use_dark_theme());
      constexpr DWORD kImmersiveDarkMode = 20;
      ::DwmSetWindowAttribute(window_, kImmersiveDarkMode, &dark, sizeof(dark));
      dark_ = dark != FALSE;
      follows_system_theme_ = !theme;
      // Only transparent windows paint the background themselves (see WM_ERASEBKGND), so only they
      // need the repaint.
      if (transparent_) ::InvalidateRect(window_, nullptr, TRUE);
    });
  }
  // Physical screen coordinates, applied without DPI conversion, unlike set_size.
  Status set_position(PhysicalPosition position) override {
    return act([this, position] {
      ::SetWindowPos(window_, nullptr, position.x, position.y, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    });
  }
  Status set_outer_size(PhysicalSize size) override {
    return act([this, size] {
      ::SetWindowPos(window_, nullptr, 0, 0, int(size.width), int(size.height), SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    });
  }
  // Decorated and undecorated swap the overlapped-window bits for WS_POPUP; the frame is
  // recomputed as in set_resizable.
  Status set_decorations(bool decorated) override {
    return act([this, decorated] {
      LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
      style = decorated ? ((style & ~LONG_PTR(WS_POPUP)) | WS_OVERLAPPEDWINDOW)
                        : ((style & ~LONG_PTR(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
      ::SetWindowLongPtrW(window_, GWL_STYLE, style);
      ::SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    });
  }
  // The early return matters: entering twice would otherwise save the fullscreen popup style and
  // monitor frame over the ones leaving fullscreen restores.
  Status set_fullscreen(bool fullscreen) override {
    return act([this, fullscreen] {
      if (fullscreen == fullscreen_) return;
      if (fullscreen) {
        saved_style_ = ::GetWindowLongPtrW(window_, GWL_STYLE);
        ::GetWindowRect(window_, &saved_frame_);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &info);
        ::SetWindowLongPtrW(window_, GWL_STYLE, (saved_style_ & ~LONG_PTR(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
        // The whole monitor rectangle, not the work area, so the window also covers the taskbar.
        const RECT& m = info.rcMonitor;
        ::SetWindowPos(window_, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top, SWP_FRAMECHANGED);
      } else {
        ::SetWindowLongPtrW(window_, GWL_STYLE, saved_style_);
        const RECT& r = saved_frame_;
        ::SetWindowPos(window_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_FRAMECHANGED);
      }
      fullscreen_ = fullscreen;
    });
  }
  // The icon is stored before it is applied, so even when applying fails the next
  // TaskbarButtonCreated tries it again; an empty optional clears the overlay, since a null icon
  // is then passed.
  Status set_overlay_icon(std::optional<RgbaImage> icon) override {
    return on_ui([this, icon = std::move(icon)]() -> Status {
      if (!window_) return fail("the window " + label_ + " is gone");
      overlay_ = icon;
      return apply_overlay();
    });
  }

  // UI thread. The taskbar forgets the overlay when it makes the window's
  // button again (the window shown after being hidden, Explorer restarted),
  // so the shell applies the last one again then.
  Status apply_overlay() {
    win32::OwnedIcon picture;
    if (overlay_) {
      auto made = win32::icon_from_rgba(*overlay_);
      if (!made) return fail(made.error());
      picture = std::move(*made);
    }
    // A fresh taskbar object each time; this needs the COM apartment prepare_toolkit opens on the
    // UI thread.
    webview2::ComRef<ITaskbarList3> taskbar;
    HRESULT result = ::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                        reinterpret_cast<void**>(taskbar.put()));
    if (FAILED(result) || !taskbar) return fail("the taskbar is not reachable: " + win32::os_error_text(DWORD(result)));
    taskbar->HrInit();
    // The taskbar copies the icon; ours is freed when `picture` goes.
    result = taskbar->SetOverlayIcon(window_, picture.get(), L"");
    if (FAILED(result)) return fail("the overlay icon was refused: " + win32::os_error_text(DWORD(result)));
    return {};
  }
  bool has_overlay() const { return overlay_.has_value(); }

  // UI thread. A transparent window's page shows what the window paints:
  // the backdrop's black (the material) or the theme's background.
  void set_backdrop(bool active) { backdrop_ = active; }
  bool paints_behind_view() const { return transparent_; }
  // The system's theme changed: a window that follows it paints anew.
  void system_theme_changed() {
    if (!follows_system_theme_) return;
    dark_ = apps_use_dark_theme();
    if (transparent_) ::InvalidateRect(window_, nullptr, TRUE);
  }
  // A high-contrast theme came or went, or its colours changed.
  void system_colours_changed() {
    if (transparent_) ::InvalidateRect(window_, nullptr, TRUE);
  }
  // A brush is made and deleted on each erase; backdrop_fill picks the colour from the backdrop,
  // the theme and the high-contrast window colour.
  void paint_background(HDC dc) const {
    RECT client{};
    ::GetClientRect(window_, &client);
    HBRUSH brush = ::CreateSolidBrush(win32::backdrop_fill(backdrop_, dark_, win32::high_contrast_window_colour()));
    ::FillRect(dc, &client, brush);
    ::DeleteObject(brush);
  }

  // Each query runs on the UI thread through ask and fails once the window is gone.
  Result<bool> is_visible() override { return ask([this] { return ::IsWindowVisible(window_) != FALSE; }); }
  Result<bool> is_focused() override { return ask([this] { return ::GetForegroundWindow() == window_; }); }
  Result<bool> is_minimized() override { return ask([this] { return ::IsIconic(window_) != FALSE; }); }
  Result<bool> is_maximized() override { return ask([this] { return ::IsZoomed(window_) != FALSE; }); }
  Result<bool> is_decorated() override {
    // WS_CAPTION is WS_BORDER together with WS_DLGFRAME, so both bits must be set; a popup with
    // only a border does not count as decorated.
    return ask([this] { return (::GetWindowLongPtrW(window_, GWL_STYLE) & WS_CAPTION) == WS_CAPTION; });
  }
  Result<bool> is_fullscreen() override { return ask([this] { return fullscreen_; }); }
  Result<double> scale_factor() override { return ask([this] { return scale_of(window_); }); }
  Result<PhysicalPosition> outer_position() override {
    return ask([this] {
      RECT frame{};
      ::GetWindowRect(window_, &frame);
      return PhysicalPosition{frame.left, frame.top};
    });
  }
  Result<PhysicalSize> outer_size() override {
    return ask([this] {
      RECT frame{};
      ::GetWindowRect(window_, &frame);
      return PhysicalSize{uint32_t(frame.right - frame.left), uint32_t(frame.bottom - frame.top)};
    });
  }
  Result<PhysicalSize> inner_size() override {
    return ask([this] {
      RECT client{};
      ::GetClientRect(window_, &client);
      // The client rectangle always starts at 0, 0, so its right and bottom are the width and
      // height.
      return PhysicalSize{uint32_t(client.right), uint32_t(client.bottom)};
    });
  }
  Result<std::string> title() override {
    return ask([this] {
      // One unit more than the length for the terminator; the string is then cut to the count
      // actually copied.
      std::wstring text(size_t(::GetWindowTextLengthW(window_)) + 1, L'\0');
      text.resize(size_t(::GetWindowTextW(window_, text.data(), int(text.size()))));
      return narrow(text);
    });
  }
  Result<std::optional<Monitor>> current_monitor() override {
    return ask([this]() -> std::optional<Monitor> {
      // A window that lies on no monitor gives no monitor rather than the nearest one.
      HMONITOR monitor = ::MonitorFromWindow(window_, MONITOR_DEFAULTTONULL);
      if (!monitor) return std::nullopt;
      return monitor_record(monitor);
    });
  }
  Result<std::vector<Monitor>> available_monitors() override { return ask([] { return all_monitors(); }); }
  // GetWindowPlacement gives the normal frame relative to the work area except for tool windows,
  // so normal_frame_on_screen gets the tool-window flag with the monitor and work rectangles to
  // give the frame on screen.
  Result<NormalPlacement> normal_placement() override {
    return on_ui([this]() -> Result<NormalPlacement> {
      if (!window_) return fail("the window " + label_ + " is gone");
      WINDOWPLACEMENT placement{};
      placement.length = sizeof(placement);
      if (!::GetWindowPlacement(window_, &placement)) return fail("no placement: " + win32::last_error_text());
      // For a minimized window this is the monitor of its normal frame.
      MONITORINFO info{};
      info.cbSize = sizeof(info);
      ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &info);
      const bool tool_window = (::GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
      const RECT frame = win32::normal_frame_on_screen(placement.rcNormalPosition, info.rcMonitor, info.rcWork, tool_window);
      // A minimized window that would be restored to maximized also counts as maximized, so saving
      // and restoring keeps that state.
      const bool maximized = placement.showCmd == SW_SHOWMAXIMIZED ||
                             (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED));
      return NormalPlacement{{frame.left, frame.top},
                             {uint32_t(frame.right - frame.left), uint32_t(frame.bottom - frame.top)},
                             maximized};
    });
  }

  // Evaluates a script in this window's page (UI thread or not). Before the
  // view exists there is no page to reach, so the script is dropped.
  void evaluate(std::string script) {
    auto self = shared_from_this();
    auto run = [self, script = std::move(script)] {
      if (self->view_) self->view_->execute(script);
    };
    if (on_ui_thread())
      run();
    else
      post_to_ui(std::move(run));
  }

  // UI thread: the client size for `size` logical pixels at the window's scale.
  void set_client_size(LogicalSize size) {
    // Example: a minimum of 400 x 300 and a request of 320 x 480 give 400 x 480.
    if (min_size_) size = {std::max(size.width, min_size_->width), std::max(size.height, min_size_->height)};
    const SIZE outer = window_size_for(size);
    ::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  // Answers WM_GETMINMAXINFO; the minimum is turned into an outer frame at the current DPI each
  // time, so it follows the window across monitors.
  void min_track_size(MINMAXINFO& info) const {
    if (!min_size_) return;
    const SIZE outer = window_size_for(*min_size_);
    info.ptMinTrackSize = {outer.cx, outer.cy};
  }
  // The frame as drawn on the window's monitor, whose scale may differ from
  // the system's.
  SIZE window_size_for(LogicalSize client) const {
    return win32::window_size_for_client(client, DWORD(::GetWindowLongPtrW(window_, GWL_STYLE)),
                                         DWORD(::GetWindowLongPtrW(window_, GWL_EXSTYLE)), dpi_of(window_));
  }
  // Called on WM_SIZE and when the view arrives; before then there is nothing to size.
  void resize_view() {
    if (!view_) return;
    RECT client{};
    ::GetClientRect(window_, &client);
    view_->set_bounds(client);
  }
  // Called from WM_DESTROY: the view is closed and released, and the null window_ makes every
  // later act and ask fail.
  void gone() {
    if (view_) view_->close();
    view_.reset();
    window_ = nullptr;
  }
  Win32Shell& shell() const { return shell_; }

 private:
  // Runs work on the UI thread, inline when already there, and waits; it fails instead once the
  // window is gone.
  template <class F>
  Status act(F work) {
    return on_ui([this, work]() -> Status {
      if (!window_) return fail("the window " + label_ + " is gone");
      work();
      return {};
    });
  }
  // As act, but gives the work's value wrapped in a Result.
  template <class F>
  auto ask(F work) -> Result<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    return on_ui([this, work]() -> Result<T> {
      if (!window_) return fail("the window " + label_ + " is gone");
      return work();
    });
  }

  Win32Shell& shell_;
  std::string label_;
  std::string frame_key_;  // known only to the bridge script of the view
  HWND window_ = nullptr;
  std::shared_ptr<webview2::WebView> view_;
  std::optional<LogicalSize> min_size_;
  std::optional<RgbaImage> overlay_;  // the last overlay asked for
  bool transparent_ = false;
  bool backdrop_ = false;  // the system's mica is behind the page
  bool dark_ = false;      // the window's theme
  bool follows_system_theme_ = true;
  bool fullscreen_ = false;
  LONG_PTR saved_style_ = 0;
  RECT saved_frame_{};
};

// ShellBase drives the program; these overrides give it the Win32 loop, posting to the UI thread,
// toolkit and view setup and window creation. window_proc routes each window's messages to its
// Win32Window and to the shell.
class Win32Shell final : public ShellBase<Win32Window> {
 public:
  Win32Shell(AppContext context, DesktopShellParts parts, DesktopShellOptions options)
      : ShellBase(std::move(context), std::move(parts), std::move(options)) {}

  // Whatever ends the program (an exit asked for, a failed start), the
  // process ends right after this returns: its tray icons go first.
  Result<int> run() {
    // A destructor, so the icons go on every way out of run, a thrown exception included.
    struct TrayIconsRemoved {
      ~TrayIconsRemoved() { win32::remove_tray_icons(); }
    } tray_icons_removed;
    return ShellBase::run();
  }

  // WM_QUERYENDSESSION: the state is saved in case the session simply ends;
  // while a blocker answers a reason the main window shows it and the
  // answer is "not yet" (the system then offers to end the session anyway).
  bool session_may_end(Win32Window& window) {
    // Saved before asking the blocker, so the state is on disk even when the session ends without
    // a WM_ENDSESSION reaching the shell.
    save_window_state();
    std::optional<std::string> reason;
    // Without a blocker there is never a reason, and the session may always end.
    if (parts_.setup.session_end_blocker) reason = parts_.setup.session_end_blocker();
    if (!reason) return true;
    // Every window answers "not yet", but only the main window shows the reason and starts the
    // timer, and only once per hold.
    if (window.label() == "main" && !session_held_) {
      // Held even where the call is refused: the timer still lets go.
      win32::create_shutdown_block_reason(window.hwnd(), widen(*reason));
      session_held_ = true;
      ::SetTimer(window.hwnd(), kSessionHoldTimer, kSessionHoldCheckMs, nullptr);
    }
    return false;
  }
  // WM_ENDSESSION: `ending` false when the session goes on after all.
  void session_end(Win32Window& window, bool ending) {
    if (!ending) {
      release_session_hold(window);
      return;
    }
    // Each top-level window receives WM_ENDSESSION; this flag makes the stopping, saving and icon
    // removal happen once.
    if (session_ended_) return;
    session_ended_ = true;
    // The transfer stops (only verified sources deleted) before the state is
    // written; the system ends the process soon after this returns.
    if (parts_.setup.session_ending) parts_.setup.session_ending();
    save_window_state();
    release_session_hold(window);
    win32::remove_tray_icons();
  }
  // The timer of a held session's end: let go once nothing holds it.
  void session_hold_check(Win32Window& window) {
    // While the blocker still gives a reason the hold stays and the timer fires again.
    if (parts_.setup.session_end_blocker && parts_.setup.session_end_blocker()) return;
    release_session_hold(window);
  }
  void release_session_hold(Win32Window& window) {
    // Only the main window ever holds, so calls for any other window do nothing.
    if (!session_held_ || window.label() != "main") return;
    ::KillTimer(window.hwnd(), kSessionHoldTimer);
    win32::destroy_shutdown_block_reason(window.hwnd());
    session_held_ = false;
  }

 private:
  bool is_ui_thread() const override { return on_ui_thread(); }
  void post_to_ui_thread(std::function<void()> work) override { post_to_ui(std::move(work)); }
  // GetMessageW answers 0 for WM_QUIT and -1 on failure; the loop ends on either.
  void run_loop() override {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  // PostQuitMessage posts to the calling thread's queue, so it ends run_loop only when called on
  // the thread that runs it.
  void quit_loop(int code) override { ::PostQuitMessage(code); }
  void before_immediate_exit() override {
    // remove_tray_icons waits for the UI thread, so from another thread during an immediate exit
    // it could wait for a thread no longer running messages; the icons go only when already on it.
    if (on_ui_thread()) win32::remove_tray_icons();
  }
  Status prepare_toolkit() override {
    // The UI thread is set up first, so posted work has a dispatch window; then the COM apartment
    // the taskbar and views need, then the class every window uses.
    if (!win32::init_ui_thread()) return fail("the UI thread could not be prepared: " + win32::last_error_text());
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    register_window_class();
    return {};
  }
  Status prepare_web_views() override {
    // The runtime is looked for in the program's folder and through the system probe; failing
    // that, startup_failure tells the user and the start fails.
    auto loaded = webview2::load_runtime(program_folder(), webview2::system_runtime_probe());
    if (!loaded) {
      startup_failure(loaded.error());
      return fail(loaded.error());
    }
    webview2::EnvironmentOptions environment;
    // Only the main window's browser arguments are used, since all views share one environment.
    for (const auto& definition : context_.windows)
      if (definition.label == "main") environment.browser_arguments = definition.additional_browser_args;
    // Without a local application data folder the user data folder is left unset.
    if (auto local = local_app_data()) environment.user_data_folder = *local / context_.identity.identifier / "EBWebView";
    // A failure later in the asynchronous start is reported the same way and ends the program with
    // exit code 1.
    environment_ = webview2::start_environment(loaded->create_environment, environment, [this](const std::string& error) {
      startup_failure(error);
      request_exit(1);
    });
    return {};
  }

  // GetModuleFileNameW answers the number of units copied, which cuts the buffer to the path.
  static std::filesystem::path program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return std::filesystem::path(path).parent_path();
  }
  // The system allocates the path; it is copied into the filesystem path before being freed.
  static std::optional<std::filesystem::path> local_app_data() {
    PWSTR folder = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) return std::nullopt;
    std::filesystem::path path(folder);
    ::CoTaskMemFree(folder);
    return path;
  }

  // A GUI program has no console: the reason goes to standard error when
  // that is redirected, and to a message box when it is not.
  Result<int> startup_failure(const std::string& reason) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    if (!options_.automation) win32::show_startup_failure(reason, webview2::is_runtime_missing(reason));
    return fail(reason);
  }

  void register_window_class() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // Zero or negative metrics fall back to the common 32 and 16 pixel icon sizes.
    const int size = ::GetSystemMetrics(SM_CXICON) > 0 ? ::GetSystemMetrics(SM_CXICON) : 32;
    const int small = ::GetSystemMetrics(SM_CXSMICON) > 0 ? ::GetSystemMetrics(SM_CXSMICON) : 16;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &Win32Shell::window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hIcon = HICON(::LoadImageW(instance, MAKEINTRESOURCEW(kApplicationIcon), IMAGE_ICON, size, size, 0));
    window_class.hIconSm = HICON(::LoadImageW(instance, MAKEINTRESOURCEW(kApplicationIcon), IMAGE_ICON, small, small, 0));
    window_class.hbrBackground = ::GetSysColorBrush(COLOR_WINDOW);  // until the view paints
    window_class.lpszClassName = kWindowClass;
    ::RegisterClassExW(&window_class);
  }

  // The Win32Window exists before its HWND, so its pointer goes as the create parameter and
  // window_proc can find it from WM_NCCREATE on.
  Result<std::shared_ptr<Win32Window>> make_window(const WindowDefinition& definition) override {
    auto handle = std::make_shared<Win32Window>(*this, definition);
    // Example: decorated but not resizable gives WS_OVERLAPPEDWINDOW without WS_THICKFRAME and
    // WS_MAXIMIZEBOX.
    DWORD style = definition.decorations ? WS_OVERLAPPEDWINDOW : WS_POPUP;
    if (!definition.resizable) style &= ~DWORD(WS_THICKFRAME | WS_MAXIMIZEBOX);
    if (!definition.maximizable) style &= ~DWORD(WS_MAXIMIZEBOX);
    if (!definition.minimizable) style &= ~DWORD(WS_MINIMIZEBOX);
    DWORD ex_style = 0;
    if (definition.always_on_top) ex_style |= WS_EX_TOPMOST;
    // A tool window gets no taskbar button.
    if (definition.skip_taskbar) ex_style |= WS_EX_TOOLWINDOW;
    // The 100 x 100 size is only a start; set_client_size below gives the real size once the style
    // and monitor are known.
    HWND hwnd = ::CreateWindowExW(ex_style, kWindowClass, widen(definition.title).c_str(), style, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 100, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), handle.get());
    if (!hwnd) return fail("the window " + definition.label + " could not be made: " + win32::last_error_text());
    handle->attach(hwnd);
    // Only the effect the definition names; a transparent window without one
    // (the popup) paints the theme's background behind its page.
    const bool mica = std::find(definition.effects.begin(), definition.effects.end(), "mica") != definition.effects.end();
    // The backdrop counts as active only when apply_mica_backdrop reports that it took.
    if (definition.transparent && mica) handle->set_backdrop(win32::apply_mica_backdrop(hwnd));
    add_window(handle);
    // Only the system menu's Close is greyed; WM_CLOSE still goes through the close-requested
    // event.
    if (!definition.closable) ::EnableMenuItem(::GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    // Sized after the style is final and at the DPI of the monitor the window sits on, so the
    // client area gets exactly the definition's logical size.
    handle->set_client_size({definition.width, definition.height});
    if (definition.x && definition.y) {
      // The definition's logical position is scaled at the window's current monitor, e.g. x 100 at
      // scale 1.5 lands at 150.
      const double scale = scale_of(hwnd);
      ::SetWindowPos(hwnd, nullptr, int(std::lround(*definition.x * scale)), int(std::lround(*definition.y * scale)), 0, 0,
                     SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    } else if (definition.center) {
      handle->center();
    }

    webview2::ViewCallbacks callbacks;
    callbacks.asset = context_.assets.get;
    callbacks.html_policy = context_.assets.html_policy;
    // The callbacks hold only a weak pointer, so they never keep a destroyed window alive; a
    // message arriving after that is dropped.
    std::weak_ptr<Win32Window> weak = handle;
    callbacks.message = [this, weak](const std::string& text) {
      if (auto target = weak.lock()) handle_page_message(*target, text);
    };
    callbacks.open_external = [this](const std::string& url) {
      if (services_.opener) services_.opener->open_url(url);
    };
    webview2::ViewOptions view_options{std::string(kOrigin), definition.url, bridge_init_script(definition.label, handle->frame_key()),
                                       false, definition.transparent};
    // Views are made asynchronously: the completion attaches the view when the window still exists
    // and closes it otherwise. A failure is only printed; the window stays without a view and
    // evaluate drops scripts for it.
    environment_->create_view(hwnd, std::move(view_options), std::move(callbacks),
                              [weak, label = definition.label](Result<std::shared_ptr<webview2::WebView>> view) {
                                auto target = weak.lock();
                                if (!view) {
                                  std::fprintf(stderr, "The view of the window %s failed: %s\n", label.c_str(),
                                               view.error().c_str());
                                  return;
                                }
                                if (target && target->hwnd())
                                  target->attach_view(*view);
                                else
                                  (*view)->close();
                              });
    return handle;
  }

  void handle_page_message(Win32Window& window, const std::string& text) {
    // The scope gives back the previous window on return, so a page message handled inside another
    // one's modal loop does not clear the outer window.
    win32::CallingWindowScope calling(window.hwnd());
    route_page_message(window, text);
  }

  // The Win32Window pointer lives in GWLP_USERDATA from WM_NCCREATE until WM_DESTROY; messages
  // outside that span go to the default procedure.
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* window = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!window) return ::DefWindowProcW(hwnd, message, wparam, lparam);
    Win32Shell& shell = window->shell();
    // Registered once; a failed registration gives 0, which must not be taken for a real message.
    static const UINT taskbar_button_created = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
    if (message == taskbar_button_created && taskbar_button_created != 0) {
      if (window->has_overlay()) window->apply_overlay();
      return 0;
    }
    switch (message) {
      case WM_SIZE:
        // The view is fitted to the new client area before the shell hears of the change.
        window->resize_view();
        shell.window_moved(*window);
        return 0;
      case WM_MOVE:
        if (window->view()) window->view()->parent_moved();
        shell.window_moved(*window);
        return 0;
      case WM_SETTINGCHANGE:
        // A theme change arrives as WM_SETTINGCHANGE with the string "ImmersiveColorSet" in
        // lparam; a null lparam is checked first.
        if (lparam && std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"ImmersiveColorSet")
          window->system_theme_changed();
        if (wparam == SPI_SETHIGHCONTRAST) window->system_colours_changed();
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
      case WM_SYSCOLORCHANGE:
        window->system_colours_changed();
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
      case WM_ERASEBKGND:
        // An opaque window lets the class brush erase; only transparent windows paint their own
        // background.
        if (!window->paints_behind_view()) return ::DefWindowProcW(hwnd, message, wparam, lparam);
        window->paint_background(reinterpret_cast<HDC>(wparam));
        // Returning nonzero tells the system the background has been erased.
        return 1;
      case WM_GETMINMAXINFO:
        window->min_track_size(*reinterpret_cast<MINMAXINFO*>(lparam));
        return 0;
      case WM_DPICHANGED: {
        // The system suggests a frame for the new DPI; taking it causes a WM_SIZE, which fits the
        // view again.
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_ACTIVATE: {
        // The low word is WA_INACTIVE when the window loses activation, and WA_ACTIVE or
        // WA_CLICKACTIVE when it gains it.
        const bool focused = LOWORD(wparam) != WA_INACTIVE;
        WindowEvent event{focused ? WindowEventKind::Focused : WindowEventKind::Blurred};
        shell.handle_window_event(*window, event);
        shell.emit_to_page(*window, kFocusChangedEvent, Json(focused));
        if (focused && window->view()) window->view()->focus();
        return 0;
      }
      case WM_QUERYENDSESSION:
        // TRUE lets the session end; FALSE asks the system to wait.
        return shell.session_may_end(*window) ? TRUE : FALSE;
      case WM_ENDSESSION:
        shell.session_end(*window, wparam != FALSE);
        return 0;
      case WM_TIMER:
        if (wparam != kSessionHoldTimer) return ::DefWindowProcW(hwnd, message, wparam, lparam);
        shell.session_hold_check(*window);
        return 0;
      // The same path as Win32Window::close: handlers may set prevent_close to keep the window
      // open.
      case WM_CLOSE: {
        WindowEvent event{WindowEventKind::CloseRequested};
        shell.handle_window_event(*window, event);
        if (!event.prevent_close) ::DestroyWindow(hwnd);
        return 0;
      }
      case WM_DESTROY: {
        // The shell may drop its own reference in forget_window; this one keeps the object alive
        // until the call returns.
        auto keep = window->shared_from_this();
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        window->gone();
        shell.forget_window(window->label());
        return 0;
      }
      default:
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }
  }

  // Set in prepare_web_views; make_window asks it for each window's view.
  std::shared_ptr<webview2::WebViewEnvironment> environment_;
  bool session_held_ = false;   // UI thread: the main window shows a block reason
  bool session_ended_ = false;  // UI thread
};

// The close a page or the program asks for goes through the same close-requested event as the
// user's, on the UI thread.
Status Win32Window::close() {
  return act([this] {
    WindowEvent event{WindowEventKind::CloseRequested};
    shell_.handle_window_event(*this, event);
    if (!event.prevent_close) ::DestroyWindow(window_);
  });
}

}  // namespace

// The shell lives on this stack for the whole run; run returns once the loop has ended and the
// tray icons are gone.
Result<int> run_desktop_shell(AppContext context, DesktopShellParts parts, DesktopShellOptions options) {
  Win32Shell shell(std::move(context), std::move(parts), std::move(options));
  return shell.run();
}

}  // namespace orv::platform
