#include "settings/settings.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <random>
#include <span>
#include <system_error>

#include "platform/file_io.hpp"
#include "base/json_text.hpp"
#include "platform/known_folders.hpp"
#include "base/small_file.hpp"
#include "session/token_store.hpp"

namespace orv::settings {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "settings.json";

// Six short fields; a file far beyond that is not one we wrote.
constexpr size_t kMaxFileBytes = 1 << 20;

JsonRead read_settings_json(std::string_view text) {
  JsonReadOptions options;
  options.max_bytes = kMaxFileBytes;
  return read_json(text, options);
}

// "Permission denied (os error 13)"
std::string os_error_text(const std::error_code& error) {
  std::string message = error.message();
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
  return fmt::format("{} (os error {})", message, error.value());
}

Result<std::optional<std::string>> optional_string(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string())
    return fail(fmt::format("invalid type: {} for field `{}`, expected a string or null", it->type_name(), key));
  return std::optional<std::string>(it->get<std::string>());
}

Result<bool> boolean(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  if (!it->is_boolean())
    return fail(fmt::format("invalid type: {} for field `{}`, expected a boolean", it->type_name(), key));
  return it->get<bool>();
}

// Nothing for a file that cannot be read or is beyond the bound, which then
// loads as the defaults.
std::optional<std::string> read_whole_file(const fs::path& path) {
  auto text = platform::read_small_file(path, kMaxFileBytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::string random_suffix() {
  std::random_device device;
  return fmt::format("{:08x}{:08x}", device(), device());
}

// An older version kept the access token in the file: move a non-empty string
// member `auth_token` into the credential store and rewrite the rest of the
// file with every object's keys sorted. Failures are ignored on purpose: the
// member then stays and the next load tries again.
void move_stored_token(platform::Shell& shell, const fs::path& path) {
  auto text = read_whole_file(path);
  if (!text) return;
  JsonRead read = read_settings_json(*text);
  session::wipe(*text);
  // Beyond the bounds the file is left alone: it loads as the defaults.
  if (!read.ok() || !read.value.is_object()) return;
  Json* ordered = &read.value;
  auto it = ordered->find("auth_token");
  if (it == ordered->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return;

  std::string token = it->get<std::string>();
  (void)session::store_token(shell.services().credentials, shell.context().identity.identifier,
                             session::kAccessTokenUser, token);
  session::wipe(token);
  session::wipe(it->get_ref<std::string&>());
  ordered->erase("auth_token");

  // nlohmann::json keeps object members in a std::map: ascending byte order.
  const nlohmann::json sorted = *ordered;
  std::string rewritten;
  try {
    rewritten = sorted.dump(2);
  } catch (const std::exception&) {
    return;
  }
  (void)write_settings_file(path, rewritten);
}

}  // namespace

Result<AppSettings> decode_settings(const Json& value) {
  if (!value.is_object()) return fail(fmt::format("invalid type: {}, expected a settings object", value.type_name()));
  AppSettings settings;
  auto base_folder = optional_string(value, "base_folder");
  if (!base_folder) return fail(base_folder.error());
  auto user_name = optional_string(value, "user_name");
  if (!user_name) return fail(user_name.error());
  auto user_email = optional_string(value, "user_email");
  if (!user_email) return fail(user_email.error());
  auto user_image = optional_string(value, "user_image");
  if (!user_image) return fail(user_image.error());
  auto auto_start = boolean(value, "auto_start");
  if (!auto_start) return fail(auto_start.error());
  auto verify_source = boolean(value, "verify_source");
  if (!verify_source) return fail(verify_source.error());
  settings.base_folder = std::move(*base_folder);
  settings.user_name = std::move(*user_name);
  settings.user_email = std::move(*user_email);
  settings.user_image = std::move(*user_image);
  settings.auto_start = *auto_start;
  settings.verify_source = *verify_source;
  return settings;
}

Result<AppSettings> parse_settings_text(std::string_view text) {
  JsonRead read = read_settings_json(text);
  if (!read.ok()) return fail(read.detail);
  return decode_settings(read.value);
}

Json settings_json(const AppSettings& settings) {
  const auto optional = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
  Json json = Json::object();
  json["base_folder"] = optional(settings.base_folder);
  json["user_name"] = optional(settings.user_name);
  json["user_email"] = optional(settings.user_email);
  json["user_image"] = optional(settings.user_image);
  json["auto_start"] = settings.auto_start;
  json["verify_source"] = settings.verify_source;
  return json;
}

Result<std::string> settings_file_text(const AppSettings& settings) {
  try {
    return settings_json(settings).dump(2);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

fs::path settings_path(platform::Shell& shell) {
  fs::path folder = shell.config_dir();
  if (folder.empty()) folder = ".";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return folder / kFileName;
}

AppSettings load_settings(platform::Shell& shell) {
  const fs::path path = settings_path(shell);
  std::error_code error;
  const auto status = fs::status(path, error);
  if (error || !fs::exists(status)) return {};

  move_stored_token(shell, path);

  auto text = read_whole_file(path);
  if (!text) return {};
  auto settings = parse_settings_text(*text);
  if (!settings) return {};
  return *settings;
}

Status write_settings_file(const fs::path& path, std::string_view text) {
  const fs::path temporary = path.parent_path() / fmt::format(".{}.{}.tmp", path.filename().string(), random_suffix());
  auto& files = platform::native_file_io();
  std::error_code error;
  {
    auto file = files.create(temporary);
    if (!file) return fail(os_error_text(file.error()));
    // The user's name and e-mail address: readable by the user alone, set
    // before a byte is written. A file system without modes keeps its own.
    std::error_code ignored;
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ignored);
    error = (*file)->write_all(std::as_bytes(std::span(text.data(), text.size())));
    // On the disk before the rename, so not even a power cut leaves a short file.
    if (!error) error = (*file)->sync();
  }
  if (!error) fs::rename(temporary, path, error);
  if (error) {
    (void)files.remove_file(temporary);
    return fail(os_error_text(error));
  }
  return {};
}

Status save_settings(platform::Shell& shell, const AppSettings& settings) {
  // Media ingest builds its folders from this path; cut at a NUL it would name another.
  if (settings.base_folder && platform::holds_nul(*settings.base_folder))
    return fail(fmt::format("Ayarlar kaydedilemedi: {}", os_error_text(platform::nul_in_path_error())));
  const fs::path path = settings_path(shell);
  auto text = settings_file_text(settings);
  if (!text) return fail(fmt::format("Serialize hatası: {}", text.error()));
  // The read refuses a file beyond the bound and gives the defaults, so a save
  // beyond it would be thrown away by the next read: refuse it here instead.
  if (text->size() > kMaxFileBytes)
    return fail(fmt::format("Ayarlar kaydedilemedi: ayarlar {} bayt tutuyor, ayar dosyası en fazla {} bayt olabilir",
                            text->size(), kMaxFileBytes));
  if (auto written = write_settings_file(path, *text); !written)
    return fail(fmt::format("Ayarlar kaydedilemedi: {}", written.error()));
  apply_auto_start(shell, settings.auto_start);
  return {};
}

void apply_auto_start(platform::Shell& shell, bool enabled) {
  platform::AutostartService* service = shell.services().autostart;
  if (!service) return;
  platform::AutostartEntry entry;
  entry.name = shell.context().identity.product_name;
  if (enabled) {
    auto executable = platform::current_executable();
    if (!executable) return;
    entry.executable = *executable;
    (void)service->enable(entry);
  } else {
    (void)service->disable(entry);
  }
}

}  // namespace orv::settings
