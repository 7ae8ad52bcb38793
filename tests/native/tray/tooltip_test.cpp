/*
 * Tests how the tray tooltip text is built from TrayStatus and kept current. compose_tray_tooltip
 * joins the product name with lines for the badge count, the running timer and the pomodoro phase.
 * fit_tooltip_text cuts the text to a UTF-16 length limit, and pomodoro_phase works out the phase
 * and the seconds left in it. The payload handlers update the shared tray state and the tooltip. A
 * pomodoro that is on gets a ticker task, which waits through TrayState::ticker_wait until the
 * next phase change or a newer state generation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tray/tooltip.hpp"
#include "tray/tray.hpp"
#include "tray/tray_events.hpp"
#include "tray_fixture.hpp"

namespace {

using orv::tray::TrayStatus;

constexpr uint64_t kMinute = 60'000;

// Counts UTF-16 code units in UTF-8 text. Continuation bytes add nothing; a lead byte from 0xF0 up
// starts a four-byte character, which needs a surrogate pair; every other byte counts once, so the
// three-byte ellipsis counts as 1.
size_t utf16_units(const std::string& text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Lengths come in minutes and are stored in seconds: 25 becomes 1500.
TrayStatus pomodoro(uint64_t started, uint64_t work_min, uint64_t break_min) {
  TrayStatus status;
  status.pomodoro_on = true;
  status.pomodoro_started_ms = started;
  status.work_secs = work_min * 60;
  status.break_secs = break_min * 60;
  return status;
}

TEST(TrayTooltip, LinesFollowCountTimerAndPomodoro) {
  const uint64_t now = 1'700'000'000'000;
  struct Case {
    const char* name;
    TrayStatus status;
    std::string expected;
  };
  // Ten minutes into a 25-minute focus with a 5-minute break is still focus; 27 minutes in is two
  // minutes into the break.
  TrayStatus everything = pomodoro(now - 10 * kMinute, 25, 5);
  everything.badge_count = 3;
  everything.timer_title = "Kapak çekimi";
  TrayStatus untitled;
  // An empty title counts as no title, so the timer line falls back to the same default label as
  // the untitled case.
  untitled.timer_title = "";
  TrayStatus in_break = pomodoro(now - 27 * kMinute, 25, 5);
  const Case cases[] = {
      {"product only", TrayStatus{}, "Orvesta"},
      {"everything", everything,
       "Orvesta\n3 yeni bildirim\nSayaç çalışıyor: Kapak çekimi\nOfis pomodorosu: odak"},
      {"untitled timer", untitled, "Orvesta\nSayaç çalışıyor: Aktif görev"},
      {"break", in_break, "Orvesta\nOfis pomodorosu: mola"},
  };
  for (const auto& c : cases) EXPECT_EQ(orv::tray::compose_tray_tooltip("Orvesta", c.status, now), c.expected) << c.name;
}

TEST(TrayTooltip, LongTextsAreCutAt126Utf16Units) {
  // 127 units fit as they are. 128 are cut to 126 plus the ellipsis, which brings the text back to
  // 127 units.
  const std::string exact(127, 'a');
  EXPECT_EQ(orv::tray::fit_tooltip_text(exact), exact);

  const std::string cut = orv::tray::fit_tooltip_text(std::string(128, 'a'));
  EXPECT_EQ(cut, std::string(126, 'a') + "…");
  EXPECT_EQ(utf16_units(cut), 127u);

  // An astral character at units 126-127 would straddle the limit: dropped whole.
  const std::string emoji = "\U0001F3AC";
  // A cut at 126 units would fall between the emoji's two surrogate halves, so the cut keeps only
  // the 125 letters before it.
  const std::string straddling = std::string(125, 'b') + emoji + "tail";
  EXPECT_EQ(orv::tray::fit_tooltip_text(straddling), std::string(125, 'b') + "…");
  // Two-byte Turkish letters are one unit each.
  const std::string turkish = std::string(120, 'c') + "çşğüöıİ" + "xx";
  // 120 letters plus six of the two-byte letters make 126 units; the ellipsis replaces the seventh
  // letter and the tail.
  EXPECT_EQ(orv::tray::fit_tooltip_text(turkish), std::string(120, 'c') + "çşğüöı…");
}

// The expected values treat a cycle as work plus break. At 31 minutes of a 30-minute cycle, focus
// is 1 minute in, with 24 left. With no break, 30 minutes and 1 s is 5 minutes and 1 s into a
// 25-minute focus, leaving 1199 s. A future start counts as no time elapsed, and 1 ms left rounds
// up to one second.
TEST(PomodoroPhase, FocusAndBreakAlternateWithTimeLeft) {
  const uint64_t start = 1'700'000'000'000;
  struct Case {
    const char* name;
    uint64_t work_min, break_min;
    int64_t offset_ms;
    bool in_break;
    uint64_t seconds_left;
  };
  const Case cases[] = {
      {"10 minutes into focus", 25, 5, 10 * int64_t(kMinute), false, 15 * 60},
      {"right at the break", 25, 5, 25 * int64_t(kMinute), true, 5 * 60},
      {"31 minutes: focus again", 25, 5, 31 * int64_t(kMinute), false, 24 * 60},
      {"no break: always focus", 25, 0, 30 * int64_t(kMinute) + 1000, false, 20 * 60 - 1},
      {"a start in the future", 25, 5, -5 * int64_t(kMinute), false, 25 * 60},
      {"a fraction of a second", 1, 1, 59'999, false, 1},
  };
  for (const auto& c : cases) {
    const auto phase = orv::tray::pomodoro_phase(pomodoro(start, c.work_min, c.break_min), start + c.offset_ms);
    EXPECT_EQ(phase.in_break, c.in_break) << c.name;
    EXPECT_EQ(phase.seconds_left, c.seconds_left) << c.name;
  }
}

// Each payload goes to a freshly built tray. The pomodoro is on only when it runs with a start
// that is present and non-zero and a work length that is non-zero; a zero break is allowed.
TEST(PomodoroState, WhichPayloadsTurnThePomodoroOn) {
  struct Case {
    const char* payload;
    bool on;
  };
  const Case cases[] = {
      {R"({"running":true,"startedAtMs":1700000000000,"workMin":25,"breakMin":5})", true},
      {R"({"running":true,"startedAtMs":1700000000000,"workMin":25,"breakMin":0})", true},
      {R"({"running":true,"startedAtMs":1700000000000,"workMin":0,"breakMin":5})", false},
      {R"({"running":true,"startedAtMs":null,"workMin":25,"breakMin":5})", false},
      {R"({"running":true,"workMin":25,"breakMin":5})", false},
      {R"({"running":true,"startedAtMs":0,"workMin":25,"breakMin":5})", false},
      {R"({"running":false,"startedAtMs":1700000000000,"workMin":25,"breakMin":5})", false},
  };
  for (const auto& c : cases) {
    TrayFixture fixture;
    ASSERT_TRUE(orv::tray::build_main_tray(fixture.shell));
    orv::tray::on_office_pomodoro_state(fixture.shell, c.payload);
    EXPECT_EQ(orv::tray::read_tray_status(fixture.state()).pomodoro_on, c.on) << c.payload;
    // A ticker starts only for a pomodoro that is on.
    EXPECT_EQ(fixture.pending.size(), c.on ? 1u : 0u) << c.payload;
    // The tooltip carries the pomodoro line exactly when the pomodoro is on.
    EXPECT_EQ(fixture.tray.current_tooltip()->find("Ofis pomodorosu") != std::string::npos, c.on) << c.payload;
  }
}

// on_timer_state only rewrites the tooltip. Unlike the pomodoro, it queues no ticker.
TEST(TimerState, TitleAndActiveFlagReachTheTooltipWithoutATicker) {
  TrayFixture fixture;
  ASSERT_TRUE(orv::tray::build_main_tray(fixture.shell));
  orv::tray::on_timer_state(fixture.shell, R"({"active":true,"startedAtMs":1,"taskTitle":"Montaj"})");
  EXPECT_EQ(*fixture.tray.current_tooltip(), "Orvesta\nSayaç çalışıyor: Montaj");
  EXPECT_TRUE(fixture.pending.empty());
  orv::tray::on_timer_state(fixture.shell, R"({"active":true})");
  EXPECT_EQ(*fixture.tray.current_tooltip(), "Orvesta\nSayaç çalışıyor: Aktif görev");
  orv::tray::on_timer_state(fixture.shell, R"({"active":false,"taskTitle":"ignored"})");
  EXPECT_EQ(*fixture.tray.current_tooltip(), "Orvesta");
  // An undecodable payload changes nothing.
  const size_t tooltips = fixture.tray.tooltips().size();
  orv::tray::on_timer_state(fixture.shell, R"({"active":"yes"})");
  // The fake tray keeps every tooltip it was given, so an unchanged count shows that no new
  // tooltip was set.
  EXPECT_EQ(fixture.tray.tooltips().size(), tooltips);
}

// The replaced ticker_wait records each wait and the tooltip shown during it, then moves the clock
// past the wait. It returns true on the third call, reporting a newer generation, which ends the
// ticker. Started 10 minutes into a 25/5 pomodoro, the waits are 15 minutes to the break, 5 of
// break and 25 of the next focus.
TEST(TooltipTicker, WakesAtEachPhaseChange) {
  TrayFixture fixture;
  ASSERT_TRUE(orv::tray::build_main_tray(fixture.shell));
  const uint64_t start = fixture.now - 10 * kMinute;
  std::vector<uint64_t> waits;
  std::vector<std::string> shown;
  fixture.state().ticker_wait = [&](orv::tray::TrayState&, uint64_t, uint64_t seconds) {
    waits.push_back(seconds);
    shown.push_back(*fixture.tray.current_tooltip());
    fixture.now += seconds * 1000;
    return waits.size() == 3;  // then a newer generation ends it
  };
  orv::tray::on_office_pomodoro_state(
      fixture.shell, R"({"running":true,"startedAtMs":)" + std::to_string(start) + R"(,"workMin":25,"breakMin":5})");
  ASSERT_EQ(fixture.pending.size(), 1u);
  fixture.run_pending();
  EXPECT_EQ(waits, (std::vector<uint64_t>{15 * 60, 5 * 60, 25 * 60}));
  EXPECT_EQ(shown, (std::vector<std::string>{"Orvesta\nOfis pomodorosu: odak", "Orvesta\nOfis pomodorosu: mola",
                                             "Orvesta\nOfis pomodorosu: odak"}));
}

TEST(TooltipTicker, EndsByItselfWhenThePomodoroIsOff) {
  TrayFixture fixture;
  ASSERT_TRUE(orv::tray::build_main_tray(fixture.shell));
  int waits = 0;
  // Returning false means no new generation. The ticker then finds pomo_running cleared and stops
  // after a single wait.
  fixture.state().ticker_wait = [&](orv::tray::TrayState&, uint64_t, uint64_t) {
    ++waits;
    fixture.state().pomo_running = false;  // stopped elsewhere, without an event
    return false;
  };
  orv::tray::on_office_pomodoro_state(
      fixture.shell, R"({"running":true,"startedAtMs":)" + std::to_string(fixture.now) + R"(,"workMin":25,"breakMin":5})");
  fixture.run_pending();
  EXPECT_EQ(waits, 1);
}

// ticker_wait is left as the fixture set it, so the ticker really blocks on a thread of its own.
// It must be woken by the timer event raising the generation.
TEST(TooltipTicker, ANewEventEndsTheRunningTickerAndStartsAnother) {
  TrayFixture fixture;
  ASSERT_TRUE(orv::tray::build_main_tray(fixture.shell));
  const std::string running =
      R"({"running":true,"startedAtMs":)" + std::to_string(fixture.now) + R"(,"workMin":25,"breakMin":5})";
  orv::tray::on_office_pomodoro_state(fixture.shell, running);
  ASSERT_EQ(fixture.pending.size(), 1u);
  auto first_ticker = std::move(fixture.pending.front());
  fixture.pending.clear();

  // The real wait, on a thread of its own: a timer event bumps the generation and wakes it.
  std::thread ticker(first_ticker);
  orv::tray::on_timer_state(fixture.shell, R"({"active":true,"taskTitle":"Kurgu"})");
  ticker.join();  // would block for the whole 25-minute phase if not woken
  EXPECT_EQ(fixture.pending.size(), 1u);  // the pomodoro still runs: a new ticker
}

// An expected generation that differs from the current one returns true at once; a matching one
// with a zero-second timeout returns false.
TEST(TooltipTicker, GenerationWaitReturnsAtOnceForAnOldGeneration) {
  TrayFixture fixture;
  auto& state = fixture.state();
  state.generation = 5;
  EXPECT_TRUE(orv::tray::wait_for_generation_change(state, 4, 3600));
  EXPECT_FALSE(orv::tray::wait_for_generation_change(state, 5, 0));
}

}  // namespace
