// The records the media commands exchange with the page, with their JSON forms
// (snake_case keys in the listed order; decoding refuses missing keys and
// wrong types, so the dispatcher answers its argument error).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core_types.hpp"

namespace orv::file_ops {

struct MediaFile {
  std::string name;
  std::string path;
  uint64_t size = 0;
  uint64_t modified_at = 0;
  std::string kind;
};

struct MediaRoot {
  std::string path;
  std::string camera_type;
  uint64_t file_count = 0;
  uint64_t total_size = 0;
};

struct CopyAssignment {
  std::string customer_name;
  std::string task_title;
  std::string date_prefix;
  std::string sd_card_name;
  std::string base_path;
  uint64_t start_index = 0;
  uint64_t end_index = 0;
};

struct CopyResult {
  bool success = false;
  uint64_t total_files = 0;
  uint64_t failed_files = 0;
  std::vector<std::string> errors;
  uint64_t total_bytes = 0;
  std::string dest_path;
  bool cancelled = false;
  std::vector<std::string> renamed_files;
  std::vector<std::string> skipped_files;
  std::vector<std::string> source_retained_files;
  std::vector<std::string> sidecar_failed;
  uint64_t bytes_transferred = 0;
  // Files of `failed_files` that the cancel kept from being reached.
  uint64_t cancelled_files = 0;
};

struct CopyProgress {
  uint64_t assignment_index = 0;
  uint64_t file_index = 0;
  uint64_t total_files = 0;
  std::string file_name;
  uint64_t bytes_copied = 0;
  uint64_t total_bytes = 0;
  double percent = 0;
  bool done = false;
};

struct VolumeInfo {
  std::string name;
  std::string label;
  std::string path;
  bool is_removable = false;
};

struct VolumeEventPayload {
  std::string name;
  std::string path;
};

void to_json(Json& json, const MediaFile& file);
void from_json(const Json& json, MediaFile& file);
void to_json(Json& json, const MediaRoot& root);
void from_json(const Json& json, CopyAssignment& assignment);
void to_json(Json& json, const CopyResult& result);
void to_json(Json& json, const CopyProgress& progress);
void to_json(Json& json, const VolumeInfo& volume);
void to_json(Json& json, const VolumeEventPayload& payload);

}  // namespace orv::file_ops
