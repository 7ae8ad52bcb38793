// The bodies of the dispatcher's commands. Each module defines its own in its
// folder (see the comment beside each group); the dispatcher only routes.
#pragma once

#include "app/command_args.hpp"
#include "shell/shell.hpp"

namespace orv::commands {

using platform::Shell;

// src/settings/settings_commands.cpp
Result<Json> get_settings(Shell&, const CommandArgs&);
Result<Json> save_settings(Shell&, const CommandArgs&);
// src/deep_link_inbox/inbox_commands.cpp
Result<Json> take_pending_deep_link(Shell&, const CommandArgs&);
// src/app/shell_commands.cpp
Result<Json> global_shortcut_status(Shell&, const CommandArgs&);
Result<Json> open_url_in_browser(Shell&, const CommandArgs&);
// src/session/session_commands.cpp
Result<Json> get_auth_token(Shell&, const CommandArgs&);
Result<Json> get_refresh_token(Shell&, const CommandArgs&);
// These three answer once the session lock has let them through.
void start_session(Shell&, const CommandArgs&, platform::Responder&);
void end_session(Shell&, const CommandArgs&, platform::Responder&);
void refresh_session(Shell&, const CommandArgs&, platform::Responder&);
// src/auth_server/auth_commands.cpp
Result<Json> start_auth_listener(Shell&, const CommandArgs&);
// src/file_ops/media_commands.cpp
// Answers from the blocking pool when the worker ends.
void copy_assignments(Shell&, const CommandArgs&, platform::Responder&);
Result<Json> list_volumes(Shell&, const CommandArgs&);
Result<Json> eject_volume(Shell&, const CommandArgs&);
Result<Json> detect_media_roots(Shell&, const CommandArgs&);
Result<Json> list_media_files(Shell&, const CommandArgs&);
Result<Json> generate_thumbnail(Shell&, const CommandArgs&);
Result<Json> video_duration(Shell&, const CommandArgs&);
Result<Json> generate_video_frame(Shell&, const CommandArgs&);
Result<Json> cancel_copy(Shell&, const CommandArgs&);
Result<Json> get_available_disk_space(Shell&, const CommandArgs&);
Result<Json> open_folder_in_finder(Shell&, const CommandArgs&);
// src/presence/presence_commands.cpp
Result<Json> get_idle_seconds(Shell&, const CommandArgs&);
// src/briefings/briefing_commands.cpp
Result<Json> list_briefings(Shell&, const CommandArgs&);
Result<Json> read_briefing(Shell&, const CommandArgs&);

// The answer of a command whose body comes with a later change.
Result<Json> not_available_yet(const CommandArgs& args);

}  // namespace orv::commands
