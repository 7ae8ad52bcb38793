/*
 * Builds the destination folders of one assignment and creates the ones its files need.
 * main_folder_path joins the base path, the sanitised customer name and a leaf made of the date
 * prefix, the sanitised title and the sanitised card name. photo_folder_path derives the photo
 * folder from that path. prepare_assignment_folders sorts each file of the range by media kind,
 * records the result per file, picks the default destination, and creates only the folders in use.
 * Any failure comes back as a CopyResult that counts the whole range as failed.
 */
#include "file_ops/dest_folders.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "file_ops/media_scan.hpp"
#include "file_ops/text.hpp"
#include "base/ascii.hpp"
#include "platform/file_io.hpp"

namespace orv::file_ops {

namespace {

// Compares the upper-cased part with CON, PRN, AUX and NUL, or with COM or LPT followed by exactly
// one digit from 1 to 9; "com0" and "COM10" are not reserved.
bool is_reserved_device_name(std::string_view part) {
  std::string upper = upper_ascii(part);
  for (const char* name : {"CON", "PRN", "AUX", "NUL"})
    if (upper == name) return true;
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")))
    return upper[3] >= '1' && upper[3] <= '9';
  return false;
}

// Joins as a platform path: no separator is added after one that is there,
// and an empty part adds no level.
std::string join(const std::string& left, const std::string& right) {
  if (right.empty()) return left;
  return (std::filesystem::path(left) / right).string();
}

}  // namespace

std::string sanitize_name_part(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  // After the outer trim, trailing dots and white space are removed one code point at a time from
  // the end, so "Trip. . " becomes "Trip".
  while (!trimmed.empty()) {
    size_t start = last_code_point_start(trimmed);
    char32_t c = decode_utf8_at(trimmed, start).first;
    if (c != U'.' && !is_white_space(c)) break;
    trimmed = trimmed.substr(0, start);
  }
  std::string out(trimmed);
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    // Bytes are replaced one at a time; UTF-8 continuation and lead bytes are 0x80 or above, so
    // non-ASCII letters pass unchanged.
    if (u < 0x20 || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
        c == '\\' || c == '|')
      c = '_';
  }
  // Only the part before the first dot is checked, so "con.txt" becomes "con_.txt" and "NUL"
  // becomes "NUL_".
  size_t dot = out.find('.');
  std::string_view head = std::string_view(out).substr(0, dot);
  if (is_reserved_device_name(head)) {
    if (dot == std::string::npos)
      out += '_';
    else
      out.insert(dot, "_");
  }
  return out;
}

std::string main_folder_path(const CopyAssignment& assignment) {
  // The date prefix is the one free text that is not sanitised; a separator
  // in it would lead the folder out of the customer's folder.
  std::string date_prefix = assignment.date_prefix;
  for (char& c : date_prefix)
    if (c == '/' || c == '\\') c = '_';
  std::string leaf = fmt::format("{} {} - {}", date_prefix, sanitize_name_part(assignment.task_title),
                                 sanitize_name_part(assignment.sd_card_name));
  // A customer name that sanitises to empty adds no folder level, so the leaf then sits directly
  // under the base path.
  return join(join(assignment.base_path, sanitize_name_part(assignment.customer_name)), leaf);
}

std::string photo_folder_path(const std::string& main_folder) { return fmt::format("{} - Photo", main_folder); }

std::variant<AssignmentFolders, CopyResult> prepare_assignment_folders(const CopyAssignment& assignment,
                                                                       const std::vector<MediaFile>& range) {
  AssignmentFolders folders;
  folders.main_folder = main_folder_path(assignment);
  folders.photo_folder = photo_folder_path(folders.main_folder);
  bool needs_main = false;
  bool needs_photo = false;
  for (const MediaFile& file : range) {
    bool photo = media_kind(file.name) == "photo";
    folders.is_photo.push_back(photo);
    (photo ? needs_photo : needs_main) = true;
  }
  // An empty range or a photo-only range gets the photo folder; one video or audio file is enough
  // to choose the main folder.
  folders.dest_path = needs_main ? folders.main_folder : folders.photo_folder;

  // Every file of the range counts as failed, and the main folder is reported even when the photo
  // folder is the one that failed.
  auto failed = [&](std::string message) {
    CopyResult result;
    result.success = false;
    result.failed_files = range.size();
    result.errors.push_back(std::move(message));
    result.dest_path = folders.main_folder;
    return result;
  };
  // Only the base folder can bring a NUL (the name parts lose theirs); the
  // folder calls would stop at it and create another folder.
  std::error_code error = platform::holds_nul(folders.main_folder) ? platform::nul_in_path_error() : std::error_code();
  if (error) return failed(fmt::format("Klasör oluşturulamadı: {}", os_error_text(error)));
  if (needs_main) {
    // Missing base and customer levels are created too; a folder that already exists is not an
    // error.
    std::filesystem::create_directories(platform::system_path(folders.main_folder), error);
    if (error) return failed(fmt::format("Klasör oluşturulamadı: {}", os_error_text(error)));
  }
  if (needs_photo) {
    // This runs only when the main folder step succeeded or was not needed, because a failure
    // there returns first.
    std::filesystem::create_directories(platform::system_path(folders.photo_folder), error);
    if (error) return failed(fmt::format("Fotoğraf klasörü oluşturulamadı: {}", os_error_text(error)));
  }
  return folders;
}

}  // namespace orv::file_ops
