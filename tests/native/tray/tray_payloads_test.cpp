/*
 * Pins the decoders for the JSON payloads the tray receives: badge count, timer state, pomodoro
 * state and theme. Each decoder accepts either an object with named members or an array giving the
 * same values by position. On any mismatch of type, range or element count, it returns an empty
 * result.
 */
#include <gtest/gtest.h>

#include "tray/tray_events.hpp"

namespace {

using namespace orv::tray;

// The count must be a whole number from 0 to 4294967295. Unknown members are ignored, and an array
// must hold exactly one element.
TEST(BadgePayload, DecodesObjectOrOneElementArrayWithinU32) {
  EXPECT_EQ(decode_badge_payload(R"({"count":3,"other":true})")->count, 3u);
  EXPECT_EQ(decode_badge_payload(R"([7])")->count, 7u);
  EXPECT_EQ(decode_badge_payload(R"({"count":4294967295})")->count, 4294967295u);
  for (const char* bad : {R"({"count":4294967296})", R"({"count":-1})", R"({"count":1.5})", R"({"count":"2"})",
                          R"({})", R"([1,2])", R"([])", "null", "3", "not json"})
    EXPECT_FALSE(decode_badge_payload(bad)) << bad;
}

TEST(TimerPayload, OptionalFieldsMayBeAbsentOrNull) {
  auto stopped = decode_timer_payload(R"({"active":false})");
  ASSERT_TRUE(stopped);
  EXPECT_FALSE(stopped->active);
  EXPECT_EQ(stopped->started_at_ms, std::nullopt);
  EXPECT_EQ(stopped->task_title, std::nullopt);

  auto running = decode_timer_payload(R"({"active":true,"startedAtMs":1700000000000,"taskTitle":"Çekim"})");
  ASSERT_TRUE(running);
  EXPECT_EQ(running->started_at_ms, 1700000000000u);
  EXPECT_EQ(running->task_title, "Çekim");

  // The array gives active, start and title in that order. All three positions are needed, with
  // null allowed for the optional ones.
  auto array = decode_timer_payload(R"([true,null,"x"])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->task_title, "x");

  for (const char* bad : {R"({})", R"({"active":1})", R"({"active":true,"startedAtMs":-5})",
                          R"({"active":true,"taskTitle":3})", R"([true])", "[]", "true"})
    EXPECT_FALSE(decode_timer_payload(bad)) << bad;
}

TEST(PomoPayload, RequiresRunningAndBothLengths) {
  auto pomo = decode_pomo_payload(R"({"running":true,"startedAtMs":null,"workMin":25,"breakMin":5})");
  ASSERT_TRUE(pomo);
  EXPECT_TRUE(pomo->running);
  EXPECT_EQ(pomo->started_at_ms, std::nullopt);
  EXPECT_EQ(pomo->work_min, 25u);
  EXPECT_EQ(pomo->break_min, 5u);
  // The array gives running, start, work and break in that order; three elements are not enough.
  EXPECT_TRUE(decode_pomo_payload(R"([false,10,25,5])"));
  for (const char* bad : {R"({"running":true,"workMin":25})", R"({"running":true,"breakMin":5})",
                          R"({"workMin":25,"breakMin":5})", R"({"running":true,"workMin":2.5,"breakMin":5})",
                          R"([false,10,25])"})
    EXPECT_FALSE(decode_pomo_payload(bad)) << bad;
}

// dark must be present and boolean, whether as a member or as a one-element array.
TEST(ThemePayload, DarkIsARequiredBoolean) {
  EXPECT_TRUE(decode_theme_payload(R"({"dark":true})")->dark);
  EXPECT_FALSE(decode_theme_payload(R"([false])")->dark);
  for (const char* bad : {R"({})", R"({"dark":"yes"})", "null"}) EXPECT_FALSE(decode_theme_payload(bad)) << bad;
}

}  // namespace
