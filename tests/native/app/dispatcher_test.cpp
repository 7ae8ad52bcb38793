#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/dispatcher.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using orv::Json;
using orv::platform::FakeShell;
using orv::platform::InvokeRequest;
using orv::platform::RawBytes;
using orv::platform::Responder;

// Collects the one answer of a request, waiting for task commands.
struct Answer {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  bool ok = false;
  Json value;

  Responder responder() {
    return Responder([this](bool answer_ok, const Json& answer_value) {
      std::lock_guard lock(mutex);
      ++count;
      ok = answer_ok;
      value = answer_value;
      changed.notify_all();
    });
  }
  bool wait() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return count > 0; });
  }
};

TEST(DispatcherTable, HasTheTwentyFiveCommandsOnTheirThreads) {
  const std::vector<std::pair<std::string, orv::RunsOn>> expected = {
      {"get_settings", orv::RunsOn::UiThread},       {"save_settings", orv::RunsOn::UiThread},
      {"take_pending_deep_link", orv::RunsOn::UiThread}, {"global_shortcut_status", orv::RunsOn::UiThread},
      {"open_url_in_browser", orv::RunsOn::UiThread}, {"get_auth_token", orv::RunsOn::Task},
      {"get_refresh_token", orv::RunsOn::Task},  {"start_session", orv::RunsOn::Task},
      {"end_session", orv::RunsOn::Task},            {"refresh_session", orv::RunsOn::Task},
      {"start_auth_listener", orv::RunsOn::UiThread}, {"copy_assignments", orv::RunsOn::Task},
      {"list_volumes", orv::RunsOn::Task},           {"eject_volume", orv::RunsOn::Task},
      {"detect_media_roots", orv::RunsOn::Task},     {"list_media_files", orv::RunsOn::Task},
      {"generate_thumbnail", orv::RunsOn::Task},     {"video_duration", orv::RunsOn::Task},
      {"generate_video_frame", orv::RunsOn::Task},   {"cancel_copy", orv::RunsOn::UiThread},
      {"get_available_disk_space", orv::RunsOn::Task}, {"open_folder_in_finder", orv::RunsOn::Task},
      {"get_idle_seconds", orv::RunsOn::Task},       {"list_briefings", orv::RunsOn::Task},
      {"read_briefing", orv::RunsOn::Task},
  };
  auto table = orv::command_table();
  ASSERT_EQ(table.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table[i].name, expected[i].first);
    EXPECT_EQ(table[i].runs_on, expected[i].second) << expected[i].first;
    ASSERT_NE(orv::find_command(expected[i].first), nullptr);
  }
}

TEST(DispatcherTable, NamesMatchOnlyInFull) {
  for (const char* name : {"Get_settings", "GET_SETTINGS", "get_settings2", "get_setting", "get_settings ",
                           " get_settings", "plugin:get_settings", ""})
    EXPECT_EQ(orv::find_command(name), nullptr) << "'" << name << "'";
}

TEST(Dispatcher, UnknownCommandIsLeftUntouchedForTheShell) {
  FakeShell shell;
  Answer answer;
  InvokeRequest request{"List_volumes", Json::object(), "main", answer.responder()};
  EXPECT_FALSE(orv::invoke_handler(shell, request));
  EXPECT_EQ(answer.count, 0);
  EXPECT_FALSE(request.responder.answered());
}

struct DecodeCase {
  std::string command;
  Json args;
  std::string expected;
};

class ArgumentDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ArgumentDecoding, RejectsWithTheProtocolMessage) {
  FakeShell shell;
  Answer answer;
  const auto& param = GetParam();
  InvokeRequest request{param.command, param.args, "main", answer.responder()};
  ASSERT_TRUE(orv::invoke_handler(shell, request));
  ASSERT_TRUE(answer.wait());
  EXPECT_EQ(answer.count, 1);
  EXPECT_FALSE(answer.ok);
  ASSERT_TRUE(answer.value.is_string());
  EXPECT_TRUE(answer.value.get<std::string>().starts_with(param.expected)) << answer.value.dump();
}

INSTANTIATE_TEST_SUITE_P(
    MissingAndWrongKeys, ArgumentDecoding,
    ::testing::Values(
        DecodeCase{"save_settings", Json::object(),
                   "invalid args `settings` for command `save_settings`: command save_settings missing required key "
                   "settings"},
        DecodeCase{"open_url_in_browser", Json{{"URL", "https://x"}},
                   "invalid args `url` for command `open_url_in_browser`: command open_url_in_browser missing "
                   "required key url"},
        DecodeCase{"eject_volume", Json{{"volumePath", 7}}, "invalid args `volumePath` for command `eject_volume`: "},
        DecodeCase{"start_session", Json{{"accessToken", "a"}, {"refreshToken", "b"}},
                   "invalid args `expiresIn` for command `start_session`: command start_session missing required key "
                   "expiresIn"},
        DecodeCase{"refresh_session", Json{{"apiUrl", nullptr}}, "invalid args `apiUrl` for command `refresh_session`: "},
        DecodeCase{"read_briefing", Json{{"id", Json::array()}}, "invalid args `id` for command `read_briefing`: "}));

TEST(Dispatcher, ABytesPayloadIsRefusedForACommandWithArguments) {
  FakeShell shell;
  Answer answer;
  InvokeRequest request{"open_url_in_browser", RawBytes{1, 2, 3}, "main", answer.responder()};
  ASSERT_TRUE(orv::invoke_handler(shell, request));
  ASSERT_TRUE(answer.wait());
  EXPECT_EQ(answer.value.get<std::string>(),
            "invalid args `url` for command `open_url_in_browser`: command open_url_in_browser expected a value for "
            "key url but the IPC call used a bytes payload");
}

TEST(Dispatcher, UiThreadCommandsAnswerBeforeReturning) {
  FakeShell shell;
  Answer answer;
  InvokeRequest request{"global_shortcut_status", Json::object(), "main", answer.responder()};
  ASSERT_TRUE(orv::invoke_handler(shell, request));
  EXPECT_EQ(answer.count, 1);
}

TEST(Dispatcher, TaskAnswersDoNotWaitForEachOther) {
  FakeShell shell;
  Answer first, second;
  InvokeRequest a{"eject_volume", Json{{"volumePath", 1}}, "main", first.responder()};
  InvokeRequest b{"eject_volume", Json{{"volumePath", 2}}, "notifications", second.responder()};
  ASSERT_TRUE(orv::invoke_handler(shell, a));
  ASSERT_TRUE(orv::invoke_handler(shell, b));
  ASSERT_TRUE(first.wait());
  ASSERT_TRUE(second.wait());
  EXPECT_EQ(first.count, 1);
  EXPECT_EQ(second.count, 1);
}

TEST(Dispatcher, OptionalStringAnswers) {
  EXPECT_EQ(*orv::respond_optional_string(std::optional<std::string>{}), Json(nullptr));
  EXPECT_EQ(*orv::respond_optional_string(std::optional<std::string>{"x"}), Json("x"));
  auto failed = orv::respond_optional_string(orv::Result<std::optional<std::string>>(orv::fail("nope")));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "nope");
}

}  // namespace
