#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/fake/fake_shell.hpp"
#include "shell/window_state.hpp"

namespace {

namespace fs = std::filesystem;
using orv::platform::FakeWindow;
using orv::platform::Monitor;
using orv::platform::PhysicalPosition;
using orv::platform::PhysicalSize;
using orv::platform::read_window_state_file;
using orv::platform::serialize_window_states;
using orv::platform::Window;
using orv::platform::WindowStateRecord;
using orv::platform::WindowStates;
using orv::platform::WindowStateTracker;
using orv::platform::write_window_state_file;

class WindowStateTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() /
           ("orv-window-state-" + std::to_string(random()) + "-" + std::to_string(random()));
    fs::create_directories(dir_);
    file_ = dir_ / ".window-state.json";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void write_text(const std::string& text) {
    std::ofstream out(file_, std::ios::binary);
    out << text;
  }
  std::string read_text() {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  fs::path file_;
};

constexpr const char* kOneWindowText = R"({
  "main": {
    "width": 1280,
    "height": 800,
    "x": -10,
    "y": 20,
    "prev_x": 30,
    "prev_y": 40,
    "maximized": false,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  }
})";

const WindowStateRecord kMainRecord{1280, 800, -10, 20, 30, 40, false, true, true, false};

TEST_F(WindowStateTest, ExactTextForOneWindow) {
  EXPECT_EQ(serialize_window_states({{"main", kMainRecord}}), kOneWindowText);
  ASSERT_TRUE(write_window_state_file(file_, {{"main", kMainRecord}}));
  EXPECT_EQ(read_text(), kOneWindowText);
}

TEST_F(WindowStateTest, RoundTripKeepsOrderAndExtremes) {
  WindowStates states = {
      {"zeta", {4294967295u, 0, -2147483647 - 1, 2147483647, -1, 0, true, false, false, true}},
      {"main", kMainRecord},
      {"alpha", {}},
  };
  ASSERT_TRUE(write_window_state_file(file_, states));
  EXPECT_EQ(read_window_state_file(file_), states);
  // No temporary file is left behind.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(WindowStateTest, WriteCreatesTheFolderAndReplacesTheFile) {
  fs::path nested = dir_ / "a" / "b" / ".window-state.json";
  ASSERT_TRUE(write_window_state_file(nested, {{"main", kMainRecord}}));
  WindowStateRecord moved = kMainRecord;
  moved.x = 500;
  ASSERT_TRUE(write_window_state_file(nested, {{"main", moved}}));
  EXPECT_EQ(read_window_state_file(nested), (WindowStates{{"main", moved}}));
}

TEST_F(WindowStateTest, WriteFailureIsReported) {
  write_text("not a folder");
  auto status = write_window_state_file(file_ / "inside" / ".window-state.json", {{"main", kMainRecord}});
  EXPECT_FALSE(status);
}

TEST_F(WindowStateTest, UnusableFilesGiveNoState) {
  const std::string valid_body =
      R"("width": 1, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": false, "visible": true, "decorated": true, "fullscreen": false)";
  const std::string cases[] = {
      "",
      "not json",
      "[]",
      "null",
      R"({"main": 5})",
      R"({"main": {"width": 1}})",
      R"({"main": {)" + valid_body + R"(}, "other": []})",
      R"({"main": {)" + valid_body + "}",
      R"({"main": {"width": -1, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})",
      R"({"main": {"width": 4294967296, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})",
      R"({"main": {"width": 1, "height": 2, "x": 2147483648, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})",
      R"({"main": {"width": 1.5, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})",
      R"({"main": {"width": 1, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": 0, "visible": true, "decorated": true, "fullscreen": false}})",
      R"({"main": {"width": "1", "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})",
      // A member named twice: which of the two is the window's is not known.
      R"({"main": {)" + valid_body + R"(}, "main": {)" + valid_body + "}}",
      R"({"main": {)" + valid_body + R"(, "width": 1}})",
  };
  for (const auto& text : cases) {
    write_text(text);
    EXPECT_TRUE(read_window_state_file(file_).empty()) << text;
  }
  write_text("{" + std::string(R"("main": {)") + valid_body + R"(, "extra": 1}})");
  EXPECT_EQ(read_window_state_file(file_), (WindowStates{{"main", {1, 2, 3, 4, 5, 6, false, true, true, false}}}));

  EXPECT_TRUE(read_window_state_file(dir_ / "missing.json").empty());
  EXPECT_TRUE(read_window_state_file(dir_).empty());  // a folder, not a file
}

TEST_F(WindowStateTest, AFileOfAGigabyteIsNoSavedState) {
  write_text(kOneWindowText);
  fs::resize_file(file_, uintmax_t(1) << 30);  // sparse: no gigabyte on the disk
  EXPECT_TRUE(read_window_state_file(file_).empty());
}

// ---- the tracker ------------------------------------------------------------

TEST_F(WindowStateTest, RestoreAppliesSizePositionAndShowsAVisibleWindow) {
  write_text(kOneWindowText);
  WindowStateTracker tracker(file_, {"notifications"});
  FakeWindow main("main");
  tracker.on_window_created(main);
  EXPECT_EQ(main.size.width, 1280u);
  EXPECT_EQ(main.size.height, 800u);
  EXPECT_EQ(main.position.x, -10);
  EXPECT_EQ(main.position.y, 20);
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.focused);
  auto operations = main.operations();
  EXPECT_EQ(std::count(operations.begin(), operations.end(), "hide"), 0);
  EXPECT_EQ(std::count(operations.begin(), operations.end(), "maximize"), 0);
  ASSERT_NE(std::find(operations.begin(), operations.end(), "show"), operations.end());
  // Focus follows the show.
  EXPECT_LT(std::find(operations.begin(), operations.end(), "show"),
            std::find(operations.begin(), operations.end(), "set_focus"));
}

TEST_F(WindowStateTest, SavedHiddenStateNeverHides) {
  WindowStateRecord hidden = kMainRecord;
  hidden.visible = false;
  ASSERT_TRUE(write_window_state_file(file_, {{"main", hidden}}));
  WindowStateTracker tracker(file_, {"notifications"});
  for (bool initially_visible : {false, true}) {
    FakeWindow main("main");
    main.visible = initially_visible;
    tracker.on_window_created(main);
    auto operations = main.operations();
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "hide"), 0);
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "show"), 0);
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "set_focus"), 0);
    EXPECT_EQ(main.visible, initially_visible);
    EXPECT_EQ(main.size.width, 1280u);  // the rest is still applied
  }
}

TEST_F(WindowStateTest, RestoreAppliesMaximizedFullscreenAndFrame) {
  WindowStateRecord record{1920, 1080, 0, 0, 300, 200, true, true, false, true};
  ASSERT_TRUE(write_window_state_file(file_, {{"main", record}}));
  WindowStateTracker tracker(file_, {});
  FakeWindow main("main");
  tracker.on_window_created(main);
  EXPECT_TRUE(main.maximized);
  EXPECT_TRUE(main.fullscreen);
  EXPECT_FALSE(main.decorated);
  // Placed where it was before being maximized.
  EXPECT_EQ(main.position.x, 300);
  EXPECT_EQ(main.position.y, 200);
}

TEST_F(WindowStateTest, PositionOffEveryMonitorIsNotApplied) {
  WindowStateRecord record = kMainRecord;
  record.x = 5000;
  record.y = 5000;
  ASSERT_TRUE(write_window_state_file(file_, {{"main", record}}));
  WindowStateTracker tracker(file_, {});

  Monitor screen;
  screen.size = {1920, 1080};
  FakeWindow off("main");
  off.monitors = {screen};
  off.position = {7, 8};
  tracker.on_window_created(off);
  EXPECT_EQ(off.position.x, 7);
  EXPECT_EQ(off.position.y, 8);
  EXPECT_EQ(off.size.width, 1280u);

  Monitor second = screen;
  second.position = {4000, 4000};
  FakeWindow on("main");
  on.monitors = {screen, second};
  tracker.on_window_created(on);
  EXPECT_EQ(on.position.x, 5000);
  EXPECT_EQ(on.position.y, 5000);
}

TEST_F(WindowStateTest, ExcludedWindowIsNeitherRestoredNorWritten) {
  write_text(R"({
  "notifications": {"width": 10, "height": 10, "x": 1, "y": 1, "prev_x": 1, "prev_y": 1, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}
})");
  WindowStateTracker tracker(file_, {"notifications"});
  auto popup = std::make_shared<FakeWindow>("notifications");
  tracker.on_window_created(*popup);
  EXPECT_TRUE(popup->operations().empty());

  auto main = std::make_shared<FakeWindow>("main");
  main->size = {900, 700};
  main->position = {11, 12};
  main->visible = true;
  popup->visible = true;
  tracker.on_window_moved(*popup);
  ASSERT_TRUE(tracker.save({main, popup}));
  auto saved = read_window_state_file(file_);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].first, "main");
  EXPECT_EQ(read_text().find("notifications"), std::string::npos);
}

TEST_F(WindowStateTest, SaveCapturesWindowsAndThePositionBeforeMaximizing) {
  WindowStateTracker tracker(file_, {"notifications"});
  auto main = std::make_shared<FakeWindow>("main");
  main->position = {100, 150};
  main->size = {1000, 600};
  tracker.on_window_moved(*main);
  // Maximizing moves the window; that move is not the normal position.
  main->maximized = true;
  main->position = {0, 0};
  main->size = {1920, 1040};
  main->visible = true;
  tracker.on_window_moved(*main);
  ASSERT_TRUE(tracker.save({main}));
  EXPECT_EQ(read_window_state_file(file_),
            (WindowStates{{"main", {1920, 1040, 0, 0, 100, 150, true, true, true, false}}}));

  // Not maximized: prev follows the current position.
  main->maximized = false;
  main->position = {40, 50};
  main->size = {800, 500};
  main->visible = false;
  ASSERT_TRUE(tracker.save({main}));
  EXPECT_EQ(read_window_state_file(file_),
            (WindowStates{{"main", {800, 500, 40, 50, 40, 50, false, false, true, false}}}));
}

TEST_F(WindowStateTest, AMinimizedWindowIsSavedAtItsNormalPlace) {
  using orv::platform::NormalPlacement;
  struct Case {
    const char* name;
    NormalPlacement normal;
    WindowStateRecord expected;
  };
  const Case cases[] = {
      {"minimized from its normal frame", {{120, 80}, {1000, 640}, false},
       {1000, 640, 120, 80, 120, 80, false, true, true, false}},
      {"minimized from maximized", {{-1500, 60}, {900, 700}, true},
       {900, 700, -1500, 60, -1500, 60, true, true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowStateTracker tracker(file_, {"notifications"});
    auto main = std::make_shared<FakeWindow>("main");
    // What a minimized window reports about itself.
    main->minimized = true;
    main->visible = true;
    main->position = {-32000, -32000};
    main->size = {160, 24};
    main->normal = c.normal;
    ASSERT_TRUE(tracker.save({main}));
    EXPECT_EQ(read_window_state_file(file_), (WindowStates{{"main", c.expected}}));
  }

  // The normal frame counts only while the window is minimized.
  WindowStateTracker tracker(file_, {"notifications"});
  auto main = std::make_shared<FakeWindow>("main");
  main->position = {10, 20};
  main->size = {800, 600};
  main->normal = NormalPlacement{{300, 300}, {640, 480}, true};
  ASSERT_TRUE(tracker.save({main}));
  EXPECT_EQ(read_window_state_file(file_), (WindowStates{{"main", {800, 600, 10, 20, 10, 20, false, false, true, false}}}));
}

TEST_F(WindowStateTest, SaveKeepsOtherRecordsAndSkipsWindowsThatCannotAnswer) {
  WindowStateRecord other{640, 480, 1, 2, 1, 2, false, true, true, false};
  ASSERT_TRUE(write_window_state_file(file_, {{"other", other}, {"main", kMainRecord}}));
  WindowStateTracker tracker(file_, {"notifications"});
  auto main = std::make_shared<FakeWindow>("main");
  main->set_failing(true);
  auto extra = std::make_shared<FakeWindow>("extra");
  extra->size = {300, 200};
  ASSERT_TRUE(tracker.save({main, extra}));
  EXPECT_EQ(read_window_state_file(file_),
            (WindowStates{{"other", other}, {"main", kMainRecord}, {"extra", {300, 200, 0, 0, 0, 0, false, false, true, false}}}));
}

TEST_F(WindowStateTest, RestoreAfterSaveBringsTheWindowBack) {
  {
    WindowStateTracker tracker(file_, {"notifications"});
    auto main = std::make_shared<FakeWindow>("main");
    main->size = {1111, 777};
    main->position = {222, 333};
    main->visible = true;
    tracker.on_window_moved(*main);
    ASSERT_TRUE(tracker.save({main}));
  }
  WindowStateTracker next_run(file_, {"notifications"});
  FakeWindow main("main");
  next_run.on_window_created(main);
  EXPECT_EQ(main.size.width, 1111u);
  EXPECT_EQ(main.size.height, 777u);
  EXPECT_EQ(main.position.x, 222);
  EXPECT_EQ(main.position.y, 333);
  EXPECT_TRUE(main.visible);
}

}  // namespace
