#include "lib/command_bodies.hpp"

namespace orv::commands {

Result<Json> copy_assignments(Shell&, const CommandArgs& args) {
  (void)args.get<std::vector<Json>>("allFiles");
  (void)args.get<std::vector<Json>>("assignments");
  (void)args.get<bool>("keepSource");
  (void)args.get<bool>("verifySource");
  return not_available_yet(args);
}
Result<Json> list_volumes(Shell&, const CommandArgs& args) { return not_available_yet(args); }
Result<Json> eject_volume(Shell&, const CommandArgs& args) {
  (void)args.get<std::string>("volumePath");
  return not_available_yet(args);
}
Result<Json> detect_media_roots(Shell&, const CommandArgs& args) {
  (void)args.get<std::string>("volumePath");
  return not_available_yet(args);
}
Result<Json> list_media_files(Shell&, const CommandArgs& args) {
  (void)args.get<std::string>("rootPath");
  return not_available_yet(args);
}
Result<Json> generate_thumbnail(Shell&, const CommandArgs& args) {
  (void)args.get<std::string>("path");
  (void)args.get<double>("size");
  return not_available_yet(args);
}
Result<Json> video_duration(Shell&, const CommandArgs& args) {
  (void)args.get<std::string>("path");
  return not_available_yet(args);
}
Result<Json> generate_video_frame(Shell&, const CommandArgs& args) {
  (void)args.get<std::string>("path");
  (void)args.get<double>("timestamp");
  return not_available_yet(args);
}
Result<Json> cancel_copy(Shell&, const CommandArgs& args) { return not_available_yet(args); }
Result<Json> get_available_disk_space(Shell&, const CommandArgs& args) {
  (void)args.get<std::string>("path");
  return not_available_yet(args);
}
Result<Json> open_folder_in_finder(Shell&, const CommandArgs& args) {
  (void)args.get<std::string>("path");
  return not_available_yet(args);
}

}  // namespace orv::commands
