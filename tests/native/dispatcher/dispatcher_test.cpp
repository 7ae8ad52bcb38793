/*
 * Tests the command table and the handling of unknown names. The table has a fixed number of
 * commands and a fixed number marked for the UI thread, lookup matches names exactly, and an
 * unknown command returns false and leaves its responder unanswered.
 */
#include <gtest/gtest.h>

#include "lib/dispatcher.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using orv::Json;
using orv::platform::FakeShell;
using orv::platform::InvokeRequest;
using orv::platform::Responder;

TEST(DispatcherTable, HasTwentyFiveCommandsThirteenOnTheUiThread) {
  auto table = orv::command_table();
  ASSERT_EQ(table.size(), 25u);
  size_t ui = 0;
  // The comparison adds 0 or 1 for each entry.
  for (const auto& entry : table) ui += entry.runs_on == orv::RunsOn::UiThread;
  EXPECT_EQ(ui, 13u);
}

TEST(DispatcherTable, NamesMatchExactly) {
  // The near misses differ in case, in a suffix or a missing letter, or are empty, and none of
  // them may match.
  for (const char* name : {"Get_settings", "get_settings2", "get_setting", "GET_SETTINGS", ""})
    EXPECT_EQ(orv::find_command(name), nullptr) << name;
  EXPECT_NE(orv::find_command("get_settings"), nullptr);
}

TEST(Dispatcher, UnknownCommandIsLeftUnanswered) {
  FakeShell shell;
  bool answered = false;
  InvokeRequest request{"nope", Json::object(), "main", Responder([&](bool, const Json&) { answered = true; })};
  EXPECT_FALSE(orv::invoke_handler(shell, request));
  EXPECT_FALSE(answered);
  EXPECT_FALSE(request.responder.answered());
}

}  // namespace
