// The media commands of the dispatcher: decoding, the blocking pool, and the
// answers the page expects.
#include <cctype>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "file_ops/bounded_disk_call.hpp"
#include "file_ops/copy_flags.hpp"
#include "file_ops/copy_worker.hpp"
#include "file_ops/media_scan.hpp"
#include "file_ops/text.hpp"
#include "file_ops/volumes.hpp"
#include "base/ascii.hpp"
#include "app/command_bodies.hpp"
#include "platform/file_io.hpp"
#include "platform/volumes.hpp"

namespace orv::commands {

namespace fs = std::filesystem;
using file_ops::CopyAssignment;
using file_ops::MediaFile;
using file_ops::bounded_disk_call;

namespace {

template <class F>
Result<Json> on_blocking_pool(Shell& shell, F work) {
  auto result = platform::run_blocking(shell.runtime(), std::move(work));
  if (!result) return fail(fmt::format("Thread hatası: {}", result.error()));
  return std::move(*result);
}

// Work that reads a disk: bounded, so that a stalled disk answers the page
// instead of holding a pool thread and the page's request for good.
Result<Json> reading_a_disk(std::function<Json()> work) {
  std::optional<Json> answer;
  try {
    answer = bounded_disk_call<Json>(std::move(work));
  } catch (const std::exception& error) {
    return fail(fmt::format("Thread hatası: task panicked: {}", error.what()));
  }
  if (!answer) return fail(fmt::format("Thread hatası: {}", file_ops::DISK_STALLED_TEXT));
  return std::move(*answer);
}

platform::VolumeApi& volume_api(Shell& shell) {
  platform::VolumeApi* api = shell.services().volumes;
  if (!api) throw std::runtime_error("the volume service is not registered");
  return *api;
}

// file:// URI of an absolute path, every byte outside the unreserved set and '/' escaped.
// file:///home/x or, for a drive-letter path, file:///C:/Users/x.
std::string file_uri(const fs::path& path) {
  std::string uri = "file://";
  std::string text = path.generic_string();
  if (text.size() >= 2 && text[1] == ':' && is_ascii_letter(text[0])) {
    uri += "/" + text.substr(0, 2);
    text.erase(0, 2);
  }
  for (char c : text) {
    if (is_ascii_letter(c) || is_ascii_digit(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
      uri += static_cast<char>(c);
    else
      uri += fmt::format("%{:02X}", static_cast<unsigned char>(c));
  }
  return uri;
}

}  // namespace

void copy_assignments(Shell& shell, const CommandArgs& args, platform::Responder& responder) {
  auto all_files = args.get<std::vector<MediaFile>>("allFiles");
  auto assignments = args.get<std::vector<CopyAssignment>>("assignments");
  bool keep_source = args.get<bool>("keepSource");
  bool verify_source = args.get<bool>("verifySource");

  // Held by the worker's closure: the flag is released when the work ends,
  // or when the closure is dropped without running.
  auto guard = std::make_shared<file_ops::TransferGuard>();
  if (!guard->take()) return responder.reject(Json("Başka bir aktarım zaten devam ediyor"));
  for (size_t i = 0; i < assignments.size(); ++i) {
    if (auto message =
            file_ops::validate_assignment(assignments[i], all_files.size(), fmt::format("Atama {}: ", i + 1))) {
      // Free the flag before the page hears the refusal, as the worker does.
      guard.reset();
      return responder.reject(Json(*message));
    }
  }
  file_ops::COPY_CANCELLED = false;
  // The task thread is given back at once; the pool's thread answers.
  auto answer = std::make_shared<platform::Responder>(std::move(responder));
  shell.runtime().spawn_blocking([&shell, guard = std::move(guard), answer, all_files = std::move(all_files),
                                  assignments = std::move(assignments), keep_source, verify_source]() mutable {
    // The flag is free again before the page hears the answer, so that the
    // page may start the next copy at once.
    Json result;
    std::string failure;
    try {
      result = Json(file_ops::copy_worker(all_files, assignments, keep_source, verify_source, shell));
    } catch (const std::exception& error) {
      failure = fmt::format("Thread hatası: task panicked: {}", error.what());
    } catch (...) {
      failure = "Thread hatası: task panicked";
    }
    guard.reset();
    if (failure.empty())
      answer->resolve(result);
    else
      answer->reject(Json(failure));
  });
}

Result<Json> list_volumes(Shell& shell, const CommandArgs&) {
  // The service outlives every call: it is the shell's.
  return reading_a_disk([&shell] { return Json(file_ops::list_volumes(volume_api(shell))); });
}

Result<Json> eject_volume(Shell& shell, const CommandArgs& args) {
  auto volume_path = args.get<std::string>("volumePath");
  auto outcome = platform::run_blocking(shell.runtime(), [&] {
    return file_ops::eject_volume(volume_api(shell), volume_path,
                                  [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); });
  });
  if (!outcome) return fail(fmt::format("Thread hatası: {}", outcome.error()));
  if (!*outcome) return fail(outcome->error());
  return Json(nullptr);
}

Result<Json> detect_media_roots(Shell&, const CommandArgs& args) {
  auto volume_path = args.get<std::string>("volumePath");
  return reading_a_disk(
      [volume_path] { return Json(file_ops::detect_media_roots(volume_path, platform::native_file_io())); });
}

Result<Json> list_media_files(Shell&, const CommandArgs& args) {
  auto root_path = args.get<std::string>("rootPath");
  return reading_a_disk([root_path] { return Json(file_ops::list_media_files(root_path, platform::native_file_io())); });
}

// No previews on this platform: the page shows none for null.
Result<Json> generate_thumbnail(Shell& shell, const CommandArgs& args) {
  auto path = args.get<std::string>("path");
  (void)args.get_unsigned("size", UINT32_MAX, "u32");
  return on_blocking_pool(shell, [path = std::move(path)] { return Json(nullptr); });
}

Result<Json> video_duration(Shell& shell, const CommandArgs& args) {
  auto path = args.get<std::string>("path");
  return on_blocking_pool(shell, [path = std::move(path)] { return Json(nullptr); });
}

Result<Json> generate_video_frame(Shell& shell, const CommandArgs& args) {
  auto path = args.get<std::string>("path");
  (void)args.get<double>("timestamp");
  return on_blocking_pool(shell, [path = std::move(path)] { return Json(nullptr); });
}

Result<Json> cancel_copy(Shell&, const CommandArgs&) {
  file_ops::COPY_CANCELLED = true;
  return Json(nullptr);
}

namespace {

Result<Json> available_space(const std::string& path) {
  if (platform::holds_nul(path))
    return fail(fmt::format("Disk alanı okunamadı: {}", file_ops::os_error_text(platform::nul_in_path_error())));
  // A folder not created yet is measured on the volume that will hold it.
  fs::path existing = path;
  std::error_code probe;
  while (fs::status(existing, probe).type() == fs::file_type::not_found &&
         probe == std::errc::no_such_file_or_directory && existing.has_parent_path() &&
         existing.parent_path() != existing)
    existing = existing.parent_path();
  std::error_code error;
  fs::space_info space = fs::space(existing, error);
  if (error) return fail(fmt::format("Disk alanı okunamadı: {}", file_ops::os_error_text(error)));
  return Json(static_cast<uint64_t>(space.available));
}

Result<Json> open_in_file_manager(platform::Opener* opener, const std::string& path) {
  std::error_code error = platform::holds_nul(path) ? platform::nul_in_path_error() : std::error_code();
  fs::file_status status = error ? fs::file_status() : fs::status(path, error);
  if (error) return fail(fmt::format("Dosya yöneticisi açılamadı: {}", file_ops::os_error_text(error)));
  if (!opener) return fail("Dosya yöneticisi açılamadı: no file manager service is registered");
  fs::path absolute = fs::absolute(path, error);
  if (error) return fail(fmt::format("Dosya yöneticisi açılamadı: {}", file_ops::os_error_text(error)));
  // A folder is shown in the file manager; anything else gets its default action.
  Status opened = fs::is_directory(status) ? opener->open_folder(absolute) : opener->open_url(file_uri(absolute));
  if (!opened) return fail(fmt::format("Dosya yöneticisi açılamadı: {}", opened.error()));
  return Json(nullptr);
}

}  // namespace

// Both run as tasks with their disk work bounded: a stalled destination
// answers the page in seconds and never holds the window's thread.
Result<Json> get_available_disk_space(Shell&, const CommandArgs& args) {
  auto path = args.get<std::string>("path");
  auto answer = bounded_disk_call<Result<Json>>([path] { return available_space(path); });
  if (!answer) return fail(fmt::format("Disk alanı okunamadı: {}", file_ops::DISK_STALLED_TEXT));
  return std::move(*answer);
}

Result<Json> open_folder_in_finder(Shell& shell, const CommandArgs& args) {
  auto path = args.get<std::string>("path");
  platform::Opener* opener = shell.services().opener;
  auto answer = bounded_disk_call<Result<Json>>([opener, path] { return open_in_file_manager(opener, path); });
  if (!answer) return fail(fmt::format("Dosya yöneticisi açılamadı: {}", file_ops::DISK_STALLED_TEXT));
  return std::move(*answer);
}

}  // namespace orv::commands
