// Start at sign-in on Linux: a desktop entry in the XDG autostart folder.
// `X-GNOME-Autostart-enabled=true` plays the part of Windows' StartupApproved
// value; disabling removes the entry.
#include "platform/linux/autostart_linux.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/autostart.hpp"
#include "platform/known_folders.hpp"

namespace orv::platform {

namespace {

namespace fs = std::filesystem;

// One argument of an Exec line: quoted, with the characters desktop entries
// reserve inside quotes escaped, and '%' doubled (field codes).
std::string quote_exec_argument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// The string-value escapes that apply to the whole line before the quoting
// rules are read: backslash and the control characters a line cannot hold.
std::string escape_string_value(const std::string& value) {
  std::string escaped;
  for (char c : value) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\t': escaped += "\\t"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::unexpected<AutostartError> failure(const std::string& what, const std::error_code& error) {
  return std::unexpected(AutostartError{AutostartErrorKind::Other, what + ": " + error.message()});
}

class XdgAutostart final : public AutostartService {
 public:
  explicit XdgAutostart(fs::path folder) : folder_(std::move(folder)) {}

  std::expected<void, AutostartError> enable(const AutostartEntry& entry) override {
    if (folder_.empty())
      return std::unexpected(AutostartError{AutostartErrorKind::Other, "no configuration folder"});
    if (entry.name.empty() || entry.name.find('/') != std::string::npos)
      return std::unexpected(AutostartError{AutostartErrorKind::Other, "invalid entry name"});
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) return failure("cannot create " + folder_.string(), error);
    const fs::path target = file_of(entry);
    const fs::path temporary = folder_ / ("." + entry.name + ".desktop." + random_suffix());
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << autostart_desktop_entry(entry);
      out.close();
      if (!out) {
        fs::remove(temporary, error);
        return std::unexpected(AutostartError{AutostartErrorKind::Other, "cannot write " + temporary.string()});
      }
    }
    fs::rename(temporary, target, error);
    if (error) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return failure("cannot replace " + target.string(), error);
    }
    return {};
  }

  std::expected<void, AutostartError> disable(const AutostartEntry& entry) override {
    if (folder_.empty())
      return std::unexpected(AutostartError{AutostartErrorKind::Other, "no configuration folder"});
    std::error_code error;
    const bool removed = fs::remove(file_of(entry), error);
    if (error) return failure("cannot remove " + file_of(entry).string(), error);
    if (!removed) return std::unexpected(AutostartError{AutostartErrorKind::NotFound, "no autostart entry"});
    return {};
  }

  std::expected<bool, AutostartError> is_enabled(const AutostartEntry& entry) override {
    if (folder_.empty()) return false;
    std::ifstream in(file_of(entry), std::ios::binary);
    if (!in) return false;
    std::string line;
    bool enabled = true;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") enabled = false;
    }
    return enabled;
  }

 private:
  fs::path file_of(const AutostartEntry& entry) const { return folder_ / (entry.name + ".desktop"); }

  static std::string random_suffix() {
    std::random_device device;
    std::ostringstream text;
    text << std::hex << device() << device();
    return text.str();
  }

  fs::path folder_;
};

}  // namespace

std::string autostart_desktop_entry(const AutostartEntry& entry) {
  std::string exec = quote_exec_argument(entry.executable.string());
  // Appended in place: g++ 12 at -O3 reports a false -Warray-bounds inside
  // the temporary that `" " + quoted` would build.
  for (const auto& argument : entry.arguments) {
    exec += ' ';
    exec += quote_exec_argument(argument);
  }
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.0\n";
  text += "Name=" + escape_string_value(entry.name) + "\n";
  text += "Exec=" + escape_string_value(exec) + "\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

std::unique_ptr<AutostartService> make_xdg_autostart_service(fs::path folder) {
  return std::make_unique<XdgAutostart>(std::move(folder));
}

std::unique_ptr<AutostartService> make_autostart_service() {
  // Without a configuration root the service refuses to enable.
  auto root = user_config_root();
  return make_xdg_autostart_service(root ? *root / "autostart" : fs::path());
}

}  // namespace orv::platform
