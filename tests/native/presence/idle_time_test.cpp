/*
 * Checks how idle seconds come from a pair of wrapping 32-bit millisecond ticks, given as the
 * current tick and the last input, and how the get_idle_seconds command answers zero when the
 * desktop gives no figure.
 */
#include <gtest/gtest.h>

#include "app/command_args.hpp"
#include "app/command_bodies.hpp"
#include "platform/fake/fake_desktop_status.hpp"
#include "platform/fake/fake_shell.hpp"
#include "presence/idle_time.hpp"

namespace {

using orv::platform::InputTicks;

TEST(IdleSeconds, WholeSecondsOfTheWrappingTickDifference) {
  struct Case {
    const char* name;
    InputTicks ticks;
    uint64_t seconds;
  };
  const Case cases[] = {
      {"input 1999 ms ago", {10'000, 8'001}, 1},
      {"input 999 ms ago", {10'000, 9'001}, 0},
      {"input just now", {10'000, 10'000}, 0},
      {"across the counter's wrap", {704, uint32_t(4294967296ull - 296)}, 1},
      {"a long idle period before the wrap", {5'000, 4'000'000'000u}, (5'000 + 294'967'296ull) / 1000},
      // Input that came between reading the current tick and the last input.
      {"input 1 ms after the current tick", {10'000, 10'001}, 0},
      {"input a minute after the current tick", {10'000, 70'000}, 0},
      {"input after the current tick across the wrap", {uint32_t(4294967296ull - 5), 20}, 0},
      {"a long idle period that is not input after the tick", {10'000, 70'001}, (4294967296ull - 60'001) / 1000},
  };
  for (const auto& c : cases) EXPECT_EQ(orv::presence::idle_seconds_from_ticks(c.ticks), c.seconds) << c.name;
}

TEST(IdleSeconds, TheCommandAnswersZeroWhenTheDesktopDoesNotTell) {
  orv::platform::FakeShell shell;
  orv::CommandArgs args("get_idle_seconds", orv::Json::object());
  // No source at all.
  EXPECT_EQ(*orv::commands::get_idle_seconds(shell, args), orv::Json(0));

  orv::platform::FakeIdleTime idle;
  shell.services().idle_time = &idle;
  // A FakeIdleTime with no ticks set makes the query fail.
  EXPECT_EQ(*orv::commands::get_idle_seconds(shell, args), orv::Json(0));  // the query fails

  idle.ticks = InputTicks{90'000, 30'500};
  // 90,000 - 30,500 is 59,500 ms, which rounds down to 59 s.
  EXPECT_EQ(*orv::commands::get_idle_seconds(shell, args), orv::Json(59));
}

}  // namespace
