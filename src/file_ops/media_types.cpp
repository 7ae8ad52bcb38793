/*
 * Converts the media records to and from JSON. Each encoder starts from an object with room for
 * exactly the keys it sets and writes them in the struct's order. The two decoders read every
 * field through the required helpers, which throw std::invalid_argument naming the key at fault.
 */
#include "file_ops/media_types.hpp"

#include <stdexcept>

namespace orv::file_ops {

namespace {

// It throws for a value that is not an object as well as for a missing key, so callers may pass
// any JSON value unchecked.
const Json& required(const Json& json, const char* key) {
  if (!json.is_object()) throw std::invalid_argument("expected an object");
  auto it = json.find(key);
  if (it == json.end()) throw std::invalid_argument(std::string("missing field `") + key + "`");
  return *it;
}

std::string required_string(const Json& json, const char* key) {
  const Json& value = required(json, key);
  // Only a JSON string passes; a number or null under the key is refused rather than converted.
  if (!value.is_string())
    throw std::invalid_argument(std::string("invalid type for `") + key + "`, expected a string");
  return value.get<std::string>();
}

// Only a non-negative integer: a negative or fractional number must not wrap
// or round into an index or a size.
uint64_t required_unsigned(const Json& json, const char* key) {
  const Json& value = required(json, key);
  // Example: 7 passes, while -1, 2.5 and the string "7" are each refused with the key named in the
  // message.
  if (!value.is_number_unsigned())
    throw std::invalid_argument(std::string("invalid type for `") + key + "`, expected u64");
  return value.get<uint64_t>();
}

// An empty object with room for `count` members. Its members lie in a vector
// whose keys are const, so each growth of it would copy every key and value.
Json object_with_room(size_t count) {
  Json json = Json::object();
  // Each encoder passes the number of keys it sets, so the member container never grows while they
  // are added.
  json.get_ref<Json::object_t&>().reserve(count);
  return json;
}

}  // namespace

void to_json(Json& json, const MediaFile& file) {
  // Assigning the fresh object first drops whatever the target held, so a reused value keeps no
  // keys from earlier content; the 5 matches the five keys set below.
  json = object_with_room(5);
  json["name"] = file.name;
  json["path"] = file.path;
  json["size"] = file.size;
  json["modified_at"] = file.modified_at;
  json["kind"] = file.kind;
}

void from_json(const Json& json, MediaFile& file) {
  // Fields are read in this order, so a throw at a later key leaves the earlier fields of `file`
  // already overwritten.
  file.name = required_string(json, "name");
  file.path = required_string(json, "path");
  file.size = required_unsigned(json, "size");
  file.modified_at = required_unsigned(json, "modified_at");
  file.kind = required_string(json, "kind");
}

void to_json(Json& json, const MediaRoot& root) {
  json = object_with_room(4);
  json["path"] = root.path;
  json["camera_type"] = root.camera_type;
  json["file_count"] = root.file_count;
  json["total_size"] = root.total_size;
}

void from_json(const Json& json, CopyAssignment& assignment) {
  // Same rules as for MediaFile: decoding stops with the exception at the first of the seven keys
  // that is missing or mistyped, in the order below.
  assignment.customer_name = required_string(json, "customer_name");
  assignment.task_title = required_string(json, "task_title");
  assignment.date_prefix = required_string(json, "date_prefix");
  assignment.sd_card_name = required_string(json, "sd_card_name");
  assignment.base_path = required_string(json, "base_path");
  assignment.start_index = required_unsigned(json, "start_index");
  assignment.end_index = required_unsigned(json, "end_index");
}

void to_json(Json& json, const CopyResult& result) {
  // 13 is the count of keys set below; a key added without raising it only costs a regrowth of the
  // member container.
  json = object_with_room(13);
  json["success"] = result.success;
  json["total_files"] = result.total_files;
  json["failed_files"] = result.failed_files;
  json["errors"] = result.errors;
  json["total_bytes"] = result.total_bytes;
  json["dest_path"] = result.dest_path;
  json["cancelled"] = result.cancelled;
  json["renamed_files"] = result.renamed_files;
  json["skipped_files"] = result.skipped_files;
  json["source_retained_files"] = result.source_retained_files;
  json["sidecar_failed"] = result.sidecar_failed;
  json["bytes_transferred"] = result.bytes_transferred;
  json["cancelled_files"] = result.cancelled_files;
}

void to_json(Json& json, const CopyProgress& progress) {
  json = object_with_room(8);
  json["assignment_index"] = progress.assignment_index;
  json["file_index"] = progress.file_index;
  json["total_files"] = progress.total_files;
  json["file_name"] = progress.file_name;
  json["bytes_copied"] = progress.bytes_copied;
  json["total_bytes"] = progress.total_bytes;
  json["percent"] = progress.percent;
  json["done"] = progress.done;
}

void to_json(Json& json, const VolumeInfo& volume) {
  json = object_with_room(4);
  json["name"] = volume.name;
  json["label"] = volume.label;
  json["path"] = volume.path;
  json["is_removable"] = volume.is_removable;
}

void to_json(Json& json, const VolumeEventPayload& payload) {
  json = object_with_room(2);
  json["name"] = payload.name;
  json["path"] = payload.path;
}

}  // namespace orv::file_ops
