/*
 * Drives the window and process service handlers through a router the same way the bridge calls
 * them, and checks that numbers from the page are range-checked before they reach a fake window or
 * the shell's exit code. The fixture registers the handlers on its own router and adds a window
 * named "main". Its call helper turns each handler's reply, or its thrown exception, into an
 * Answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_shell.hpp"
#include "shell/shell_service_commands.hpp"

namespace {

using orv::Json;
using namespace orv::platform;

struct Answer {
  bool ok = false;
  Json value;
};

struct ShellServiceCommands : ::testing::Test {
  ShellServiceCommands() {
    register_shell_service_commands(router);
    main = shell.add_window("main");
  }

  // Calls the command the way the bridge does: a throwing handler is a refusal.
  Answer call(const std::string& key, Json args) {
    // Starts as a failure, so a handler that returns without replying reads as a refusal; only a
    // reply given before the handler returns is seen.
    Answer answer{false, Json("unanswered")};
    ServiceCall service_call{key, std::move(args), "main",
                             Responder([&answer](bool ok, const Json& value) { answer = {ok, value}; })};
    const ServiceHandler* handler = router.find(key);
    EXPECT_NE(handler, nullptr) << key;
    try {
      (*handler)(shell, service_call);
    } catch (const std::exception& error) {
      // A throw is reported through the same responder, so the Answer carries the exception's text
      // as its value.
      service_call.responder.reject(Json(error.what()));
    }
    return answer;
  }

  FakeShell shell;
  ServiceRouter router;
  std::shared_ptr<FakeWindow> main;
};

struct SizeCase {
  Json width;
  Json height;
  bool accepted;
};

TEST_F(ShellServiceCommands, WindowSizesFromThePageAreRangeCheckedBeforeUse) {
  const std::vector<SizeCase> cases = {
      {1100, 750, true},
      {1, 32767, true},
      {420.5, 520, true},  // logical pixels may be fractional
      {1e20, 750, false},
      {1100, -1e20, false},
      {0, 750, false},
      {-5, 750, false},
      {32768, 750, false},
      {"1100", 750, false},
      {nullptr, 750, false},
  };
  for (const std::string command : {"window|set_size", "window|set_min_size"}) {
    for (const auto& c : cases) {
      // Cleared for each case, so the count below covers only this one call.
      main->clear_operations();
      const Answer answer = call(command, Json{{"width", c.width}, {"height", c.height}});
      const std::string shown = command + " " + c.width.dump() + "x" + c.height.dump();
      // A null width means "no minimum" for set_min_size.
      const bool expected = c.accepted || (command == "window|set_min_size" && c.width.is_null());
      EXPECT_EQ(answer.ok, expected) << shown << " " << answer.value.dump();
      // An accepted size reaches the window as exactly one operation and a refused one as none.
      // The cases put the accepted range at 1 through 32767, so 32768, 0 and -5 are all refused.
      EXPECT_EQ(main->operations().size(), expected ? 1u : 0u) << shown;
    }
  }
}

TEST_F(ShellServiceCommands, ExitCodesOutsideAByteAreRefused) {
  // 256 is one past a byte and -1 one below it; 2^40 and INT64_MIN check that wide integers are
  // not narrowed into range.
  for (Json code : {Json(-1), Json(256), Json(uint64_t(1) << 40), Json(INT64_MIN)}) {
    const Answer answer = call("process|exit", Json{{"code", code}});
    EXPECT_FALSE(answer.ok) << code.dump();
  }
  // None of the refused calls may have recorded an exit code.
  EXPECT_FALSE(shell.exit_code());
}

}  // namespace
