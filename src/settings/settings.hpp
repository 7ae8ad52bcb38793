// The user's settings file: settings.json in the application's configuration
// folder, its record, and the start-at-sign-in entry that follows it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace orv::settings {

// Field order is the order of the file and of every JSON answer.
struct AppSettings {
  std::optional<std::string> base_folder;
  std::optional<std::string> user_name;
  std::optional<std::string> user_email;
  std::optional<std::string> user_image;
  bool auto_start = false;
  bool verify_source = false;

  bool operator==(const AppSettings&) const = default;
};

// A JSON object: other members ignored, a missing or null optional is none, a
// missing boolean false; a wrong type makes the whole record invalid.
Result<AppSettings> decode_settings(const Json& value);
// The file's text: the same rules, plus a member named twice (at any depth)
// or anything but whitespace around the object makes it invalid.
Result<AppSettings> parse_settings_text(std::string_view text);

// The six keys in order, none as null.
Json settings_json(const AppSettings& settings);
// The file form: indented by two spaces, no final line break.
Result<std::string> settings_file_text(const AppSettings& settings);

// The configuration folder joined with settings.json; the folder is created
// (with its parents) on every call, a failure left for the read or write.
std::filesystem::path settings_path(platform::Shell& shell);

// Never fails: any problem gives the defaults. Moves an older `auth_token`
// member of the file into the credential store on the way.
AppSettings load_settings(platform::Shell& shell);

// Replaces the file's content through a temporary file in the same folder
// and a rename, so a crash leaves the old file or the new one, never a cut one.
// The file is the user's alone (0600).
Status write_settings_file(const std::filesystem::path& path, std::string_view text);

// Writes the record, then applies its auto_start; "Ayarlar kaydedilemedi: {}"
// when the write fails or the text is longer than a load reads (the file and
// the start-at-sign-in entry are then left alone).
Status save_settings(platform::Shell& shell, const AppSettings& settings);

// Makes the start-at-sign-in entry match `enabled`; reports nothing.
void apply_auto_start(platform::Shell& shell, bool enabled);

}  // namespace orv::settings
