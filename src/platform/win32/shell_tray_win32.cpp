// The tray on Windows: one notification-area icon per tray id, through
// Shell_NotifyIconW (version 4 callbacks), its menu on a right click, clicks
// and double clicks reported with the icon's rectangle from
// Shell_NotifyIconGetRect (the pointer's position where the system gives no
// rectangle). A hidden window of the UI thread receives the callbacks; the
// icon comes back by itself when Explorer restarts (TaskbarCreated).
#include <windows.h>
#include <shellapi.h>
#include <windowsx.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/desktop_status.hpp"
#include "shell/shell.hpp"
#include "platform/win32/shell_icon_win32.hpp"
#include "platform/win32/shell_tray_win32.hpp"
#include "platform/win32/shell_ui_win32.hpp"
#include "platform/win32/win32_support.hpp"

namespace orv::platform::win32 {

namespace {

constexpr UINT kTrayCallback = kTrayCallbackMessage;
constexpr UINT kFirstMenuCommand = kTrayFirstMenuCommand;

UINT_PTR menu_command(UINT uid, size_t index) {
  return kFirstMenuCommand + (uid - 1) * kTrayMenuCommandsPerIcon + index;
}

struct TrayIcon {
  UINT uid = 0;
  TrayDefinition definition;
  OwnedIcon icon;
  std::wstring tooltip;
  UINT last_event = 0;  // the callback event before the current one
};

NotifyIconObserver g_observer;  // UI thread only

BOOL notify_icon(DWORD message, NOTIFYICONDATAW& data) {
  const BOOL answer = ::Shell_NotifyIconW(message, &data);
  if (g_observer) g_observer(message, data, answer);
  return answer;
}

// `text` cut to fit a field of `capacity` units with its terminator, never
// between the two halves of a surrogate pair; a cut ends in an ellipsis.
std::wstring fit_field(std::wstring text, size_t capacity) {
  if (text.size() < capacity) return text;
  size_t keep = capacity - 2;  // room for the ellipsis and the terminator
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  text.resize(keep);
  text += L'\u2026';
  return text;
}

// NOTIFYICONDATAW holds 127 units and the terminator. The tray's own tooltip
// composition stays within that; anything longer is cut where a character
// ends, so that no lone high surrogate is left at the end.
std::wstring tooltip_text(const std::string& text) {
  constexpr size_t kTooltipUnits = std::size(NOTIFYICONDATAW{}.szTip) - 1;
  std::wstring wide = widen(text);
  if (wide.size() <= kTooltipUnits) return wide;
  size_t keep = kTooltipUnits;
  if (wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
  wide.resize(keep);
  return wide;
}

class Win32Tray;
std::atomic<Win32Tray*> g_tray{nullptr};  // the program's one tray, for its balloons

class Win32Tray final : public TrayService {
 public:
  explicit Win32Tray(Shell& shell) : shell_(shell) {
    Win32Tray* none = nullptr;
    g_tray.compare_exchange_strong(none, this);
  }
  ~Win32Tray() override {
    Win32Tray* self = this;
    g_tray.compare_exchange_strong(self, nullptr);
    remove_all();
    if (window_) ::DestroyWindow(window_);
  }

  // UI thread. Takes every icon out of the notification area: an icon whose
  // program has ended stays there until the pointer passes over it.
  void remove_all() {
    for (auto& [id, icon] : icons_) remove_icon(icon);
    icons_.clear();
  }

  // UI thread. The icon made first carries the program's balloons.
  const TrayIcon* first_icon() const {
    const TrayIcon* first = nullptr;
    for (const auto& [id, icon] : icons_)
      if (!first || icon.uid < first->uid) first = &icon;
    return first;
  }

  Status show_balloon(const std::string& title, const std::string& text) {
    const TrayIcon* icon = first_icon();
    if (!icon) return fail("desktop notifications need the tray icon, and there is none");
    auto data = data_for(*icon, NIF_INFO);
    const std::wstring title_text = fit_field(widen(title), std::size(data.szInfoTitle));
    // An empty text would take the balloon away instead of showing it.
    std::wstring body_text = fit_field(widen(text), std::size(data.szInfo));
    if (body_text.empty()) body_text = L" ";
    wcsncpy(data.szInfoTitle, title_text.c_str(), std::size(data.szInfoTitle) - 1);
    wcsncpy(data.szInfo, body_text.c_str(), std::size(data.szInfo) - 1);
    // The sound, when there is one, is the caller's to play.
    data.dwInfoFlags = NIIF_USER | NIIF_NOSOUND;
    const int large = ::GetSystemMetrics(SM_CXICON) > 0 ? ::GetSystemMetrics(SM_CXICON) : 32;
    HICON application = HICON(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kApplicationIconGroup),
                                            IMAGE_ICON, large, large, LR_SHARED));
    if (application) {
      data.hBalloonIcon = application;
      data.dwInfoFlags |= NIIF_LARGE_ICON;
    } else {
      data.hBalloonIcon = icon->icon.get();
    }
    if (!notify_icon(NIM_MODIFY, data)) return fail("the notification area refused the notification");
    return {};
  }

  Status create(const TrayDefinition& definition) override {
    return on_ui([&]() -> Status {
      if (icons_.count(definition.id)) return fail("a tray icon " + definition.id + " already exists");
      if (!ensure_window()) return fail("the tray window could not be made: " + last_error_text());
      auto icon = icon_from_rgba(definition.icon);
      if (!icon) return fail(icon.error());
      TrayIcon entry{next_uid_++, definition, std::move(*icon), tooltip_text(definition.tooltip)};
      if (!add_icon(entry)) return fail("the notification area refused the icon");
      icons_.emplace(definition.id, std::move(entry));
      return {};
    });
  }

  Status set_icon(const std::string& id, const RgbaImage& image) override {
    return on_ui([&]() -> Status {
      auto it = icons_.find(id);
      if (it == icons_.end()) return fail("no tray icon " + id);
      auto icon = icon_from_rgba(image);
      if (!icon) return fail(icon.error());
      it->second.icon = std::move(*icon);
      return modify(it->second, NIF_ICON) ? Status{} : fail("the notification area refused the icon");
    });
  }

  Status set_tooltip(const std::string& id, const std::string& tooltip) override {
    return on_ui([&]() -> Status {
      auto it = icons_.find(id);
      if (it == icons_.end()) return fail("no tray icon " + id);
      it->second.tooltip = tooltip_text(tooltip);
      return modify(it->second, NIF_TIP | NIF_SHOWTIP) ? Status{} : fail("the notification area refused the tooltip");
    });
  }

  bool exists(const std::string& id) override {
    return on_ui([&] { return icons_.count(id) > 0; });
  }

  HWND window() const { return window_; }

 private:
  bool ensure_window() {
    if (window_) return true;
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &Win32Tray::window_proc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = kTrayWindowClass;
    ::RegisterClassW(&window_class);
    // A hidden top-level window (not message-only): TaskbarCreated is broadcast.
    window_ = ::CreateWindowExW(0, kTrayWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                window_class.hInstance, this);
    taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    return window_ != nullptr;
  }

  NOTIFYICONDATAW data_for(const TrayIcon& icon, UINT flags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = icon.uid;
    data.uFlags = flags;
    data.uCallbackMessage = kTrayCallback;
    data.hIcon = icon.icon.get();
    wcsncpy(data.szTip, icon.tooltip.c_str(), std::size(data.szTip) - 1);
    return data;
  }
  bool add_icon(const TrayIcon& icon) {
    auto data = data_for(icon, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    if (!notify_icon(NIM_ADD, data)) return false;
    data.uVersion = NOTIFYICON_VERSION_4;
    notify_icon(NIM_SETVERSION, data);
    return true;
  }
  bool modify(const TrayIcon& icon, UINT flags) {
    auto data = data_for(icon, flags);
    return notify_icon(NIM_MODIFY, data) != FALSE;
  }
  void remove_icon(const TrayIcon& icon) {
    auto data = data_for(icon, 0);
    notify_icon(NIM_DELETE, data);
  }

  TrayIcon* icon_by_uid(UINT uid) {
    for (auto& [id, icon] : icons_)
      if (icon.uid == uid) return &icon;
    return nullptr;
  }

  // The icon's rectangle in physical pixels; the pointer where there is none.
  TrayIconEvent event_at(const TrayIcon& icon, TrayEventKind kind, TrayButton button, bool up, POINT anchor) const {
    TrayIconEvent event;
    event.kind = kind;
    event.button = button;
    event.button_up = up;
    NOTIFYICONIDENTIFIER identifier{};
    identifier.cbSize = sizeof(identifier);
    identifier.hWnd = window_;
    identifier.uID = icon.uid;
    RECT rect{};
    if (SUCCEEDED(::Shell_NotifyIconGetRect(&identifier, &rect))) {
      event.position = {double(rect.left), double(rect.top), true};
      event.size = {double(rect.right - rect.left), double(rect.bottom - rect.top), true};
    } else {
      event.position = {double(anchor.x), double(anchor.y), true};
      event.size = {0, 0, true};
    }
    return event;
  }

  void show_menu(TrayIcon& icon, POINT anchor) {
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return;
    const auto& entries = icon.definition.menu;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].separator)
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      else
        ::AppendMenuW(menu, MF_STRING, menu_command(icon.uid, i), widen(entries[i].text).c_str());
    }
    // The menu closes when the user clicks elsewhere only if our window is in
    // front; the choice arrives as WM_COMMAND.
    ::SetForegroundWindow(window_);
    ::TrackPopupMenuEx(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, anchor.x, anchor.y, window_, nullptr);
    ::PostMessageW(window_, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
  }

  void on_menu_command(UINT command) {
    if (command < kFirstMenuCommand) return;
    TrayIcon* icon = icon_by_uid((command - kFirstMenuCommand) / kTrayMenuCommandsPerIcon + 1);
    if (!icon) return;
    const size_t index = (command - kFirstMenuCommand) % kTrayMenuCommandsPerIcon;
    const auto& entries = icon->definition.menu;
    if (index >= entries.size() || entries[index].separator) return;
    if (icon->definition.on_menu) icon->definition.on_menu(shell_, entries[index].id);
  }

  void on_callback(WPARAM wparam, LPARAM lparam) {
    const UINT event = LOWORD(lparam);
    TrayIcon* icon = icon_by_uid(HIWORD(lparam));
    if (!icon) return;
    // Version 4 callbacks follow every left button-up with NIN_SELECT: that
    // one is the same click. Any other NIN_SELECT, and NIN_KEYSELECT (Enter
    // or space on the icon), is a keyboard user's click.
    const bool select_of_mouse_click = event == NIN_SELECT && icon->last_event == WM_LBUTTONUP;
    icon->last_event = event;
    const POINT anchor{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)};
    auto report = [&](TrayEventKind kind, TrayButton button, bool up) {
      if (icon->definition.on_event) icon->definition.on_event(shell_, event_at(*icon, kind, button, up, anchor));
    };
    auto left_click = [&] {
      report(TrayEventKind::Click, TrayButton::Left, true);
      if (icon->definition.menu_on_left_click) show_menu(*icon, anchor);
    };
    switch (event) {
      case WM_LBUTTONDOWN: report(TrayEventKind::Click, TrayButton::Left, false); break;
      case WM_LBUTTONUP: left_click(); break;
      case NIN_SELECT:
        if (!select_of_mouse_click) left_click();
        break;
      case NIN_KEYSELECT: left_click(); break;
      case WM_LBUTTONDBLCLK: report(TrayEventKind::DoubleClick, TrayButton::Left, true); break;
      case WM_RBUTTONDOWN: report(TrayEventKind::Click, TrayButton::Right, false); break;
      case WM_RBUTTONUP: report(TrayEventKind::Click, TrayButton::Right, true); break;
      case WM_RBUTTONDBLCLK: report(TrayEventKind::DoubleClick, TrayButton::Right, true); break;
      case WM_MBUTTONDOWN: report(TrayEventKind::Click, TrayButton::Middle, false); break;
      case WM_MBUTTONUP: report(TrayEventKind::Click, TrayButton::Middle, true); break;
      case WM_MBUTTONDBLCLK: report(TrayEventKind::DoubleClick, TrayButton::Middle, true); break;
      case WM_MOUSEMOVE: report(TrayEventKind::Move, TrayButton::Left, false); break;
      case WM_CONTEXTMENU: show_menu(*icon, anchor); break;  // the right button's release, or the menu key
      default: break;
    }
  }

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Tray*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
      if (message == kTrayCallback) {
        self->on_callback(wparam, lparam);
        return 0;
      }
      if (message == WM_COMMAND && HIWORD(wparam) == 0) {
        self->on_menu_command(LOWORD(wparam));
        return 0;
      }
      if (message == self->taskbar_created_ && message != 0) {
        for (auto& [id, icon] : self->icons_) self->add_icon(icon);
        return 0;
      }
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }

  Shell& shell_;
  HWND window_ = nullptr;
  UINT taskbar_created_ = 0;
  UINT next_uid_ = 1;
  std::map<std::string, TrayIcon> icons_;
};

}  // namespace

std::unique_ptr<TrayService> make_win32_tray(Shell& shell) {
  init_ui_thread();
  return std::make_unique<Win32Tray>(shell);
}

// Without a tray there is no UI thread to wait for either: answered here.
bool tray_icon_shown() {
  if (!g_tray.load()) return false;
  return on_ui([] {
    Win32Tray* tray = g_tray.load();
    return tray && tray->first_icon() != nullptr;
  });
}

Status show_tray_balloon(const std::string& title, const std::string& text) {
  if (!g_tray.load()) return fail("desktop notifications need the tray icon, and there is none");
  return on_ui([&]() -> Status {
    Win32Tray* tray = g_tray.load();
    if (!tray) return fail("desktop notifications need the tray icon, and there is none");
    return tray->show_balloon(title, text);
  });
}

void remove_tray_icons() {
  if (!g_tray.load()) return;
  on_ui([] {
    if (Win32Tray* tray = g_tray.load()) tray->remove_all();
  });
}

void observe_notify_icon_calls(NotifyIconObserver observer) {
  on_ui([&] { g_observer = std::move(observer); });
}

}  // namespace orv::platform::win32

namespace orv::platform {

std::unique_ptr<TrayService> make_tray_service(Shell& shell) { return win32::make_win32_tray(shell); }

// Windows shows the unread count as the main window's taskbar overlay icon
// (Window::set_overlay_icon), not as a count on a launcher entry.
std::unique_ptr<LauncherBadge> make_launcher_badge(const std::string&) { return nullptr; }

}  // namespace orv::platform
