#include <gtest/gtest.h>

#include "shell/bridge.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using orv::Json;
using namespace orv::platform;

struct Reply {
  uint64_t id = 0;
  bool ok = false;
  Json value;
};

struct BridgeFixture : ::testing::Test {
  FakeShell shell;
  std::vector<Reply> replies;
  std::vector<std::string> program_calls;
  std::vector<std::string> service_calls;

  Bridge make_bridge() {
    ServiceRouter router;
    router.add("app|version", [this](Shell&, ServiceCall& call) {
      service_calls.push_back(call.key + "@" + call.window_label);
      call.responder.resolve("1.1.0");
    });
    router.add("event|emit", [](Shell&, ServiceCall&) { /* drops the call unanswered */ });
    auto program = [this](Shell&, InvokeRequest& request) {
      if (request.command != "get_settings") return false;
      program_calls.push_back(request.command + "@" + request.window_label);
      request.responder.resolve(Json{{"auto_start", false}});
      return true;
    };
    auto permissions = [](std::string_view label, std::string_view key) -> std::optional<std::string> {
      if ((label == "main" || label == "notifications") && key != "opener|open_url") return std::nullopt;
      return std::string(key) + " not allowed for " + std::string(label);
    };
    return Bridge(program, std::move(router), permissions);
  }

  // Sends `text` as the window's own bridge script does: its key goes first.
  void send(Bridge& bridge, const std::string& label, const std::string& text) {
    send_raw(bridge, label, text.starts_with("{") ? R"({"key":")" + key + R"(",)" + text.substr(1) : text);
  }
  void send_raw(Bridge& bridge, const std::string& label, const std::string& text) {
    bridge.handle(shell, label, key, text, [this](uint64_t id, bool ok, const Json& value) { replies.push_back({id, ok, value}); });
  }

  const std::string key = make_frame_key();
};

TEST_F(BridgeFixture, ProgramCommandsReachTheDispatcherAndAnswerByCallId) {
  Bridge bridge = make_bridge();
  send(bridge, "main", R"({"id":7,"cmd":"get_settings","args":{}})");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].id, 7u);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_EQ(program_calls, std::vector<std::string>{"get_settings@main"});
}

TEST_F(BridgeFixture, UnknownNamesAreRejectedOnce) {
  Bridge bridge = make_bridge();
  send(bridge, "main", R"({"id":1,"cmd":"Get_settings","args":{}})");
  send(bridge, "main", R"({"id":2,"cmd":"plugin:app|nope","args":{}})");
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].value, Json("Command Get_settings not found"));
  EXPECT_EQ(replies[1].value, Json("Command plugin:app|nope not found"));
}

TEST_F(BridgeFixture, ServiceCommandsAreCheckedPerWindowBeforeTheyRun) {
  Bridge bridge = make_bridge();
  send(bridge, "notifications", R"({"id":1,"cmd":"plugin:app|version","args":{}})");
  send(bridge, "automation-1", R"({"id":2,"cmd":"plugin:app|version","args":{}})");
  send(bridge, "main", R"({"id":3,"cmd":"plugin:opener|open_url","args":{"url":"https://x"}})");
  // The program's own commands are not part of the permissions.
  send(bridge, "automation-1", R"({"id":4,"cmd":"get_settings","args":{}})");
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_FALSE(replies[1].ok);
  EXPECT_EQ(replies[1].value, Json("app|version not allowed for automation-1"));
  EXPECT_FALSE(replies[2].ok);
  EXPECT_TRUE(replies[3].ok);
  EXPECT_EQ(service_calls, std::vector<std::string>{"app|version@notifications"});
}

TEST_F(BridgeFixture, AHandlerThatDropsItsCallStillAnswers) {
  Bridge bridge = make_bridge();
  send(bridge, "main", R"({"id":9,"cmd":"plugin:event|emit","args":{"event":"x"}})");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].id, 9u);
  EXPECT_FALSE(replies[0].ok);
}

TEST_F(BridgeFixture, MalformedMessages) {
  Bridge bridge = make_bridge();
  send(bridge, "main", "not json");
  send(bridge, "main", R"({"cmd":"get_settings"})");      // no id: nothing to answer
  send(bridge, "main", R"({"id":5,"args":{}})");           // no command
  send(bridge, "main", R"({"id":6,"cmd":"get_settings","bytes":"@@@"})");
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].id, 5u);
  EXPECT_FALSE(replies[0].ok);
  EXPECT_EQ(replies[1].id, 6u);
  EXPECT_FALSE(replies[1].ok);
}

struct RefusedCase {
  const char* name;
  std::string message;
  std::string answer;
};

// Every message below comes from a page's own JSON.stringify or could; each
// names a call, so each gets exactly one answer, and no handler runs.
TEST_F(BridgeFixture, MessagesBeyondTheBoundsAreRefusedWithTheInvalidArgumentsMessage) {
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  const std::vector<RefusedCase> cases = {
      {"nestedTooDeep", R"({"id":1,"cmd":"plugin:event|emit","args":{"event":"x","payload":)" + deep + "}}",
       "invalid args `payload` for command `plugin:event|emit`: the value is nested deeper than 64 levels"},
      {"argsBeforeTheId", R"({"args":{"payload":)" + deep + R"(},"cmd":"plugin:event|emit","id":2})",
       "invalid args `payload` for command `plugin:event|emit`: the value is nested deeper than 64 levels"},
      {"loneSurrogate", R"({"id":3,"cmd":"get_available_disk_space","args":{"path":"/tmp/\ud800"}})",
       "invalid args `path` for command `get_available_disk_space`: lone surrogate in a string"},
      {"loneSurrogateInARecord",
       R"({"id":4,"cmd":"save_settings","args":{"settings":{"base_folder":"C:\\x\udfff"}}})",
       "invalid args `settings` for command `save_settings`: lone surrogate in a string"},
      {"memberNamedTwice",
       R"({"id":5,"cmd":"save_settings","args":{"settings":{"auto_start":true,"auto_start":false}}})",
       "invalid args `settings` for command `save_settings`: duplicate field `auto_start`"},
      {"tooLarge",
       R"({"id":6,"cmd":"plugin:http|fetch_send","args":{"body":")" + std::string(kMaxBridgeMessageBytes, 'A') + "\"}}",
       "invalid args `args` for command `plugin:http|fetch_send`: the JSON text is longer than 33554432 bytes"},
  };
  Bridge bridge = make_bridge();
  for (size_t i = 0; i < cases.size(); ++i) {
    replies.clear();
    send(bridge, "main", cases[i].message);
    ASSERT_EQ(replies.size(), 1u) << cases[i].name;
    EXPECT_EQ(replies[0].id, i + 1) << cases[i].name;
    EXPECT_FALSE(replies[0].ok) << cases[i].name;
    EXPECT_EQ(replies[0].value, Json(cases[i].answer)) << cases[i].name;
  }
  EXPECT_TRUE(program_calls.empty());
  EXPECT_TRUE(service_calls.empty());
}

TEST_F(BridgeFixture, ProperSurrogatePairsAndEscapedBackslashesStillReachTheCommand) {
  Bridge bridge = make_bridge();
  send(bridge, "main", R"({"id":1,"cmd":"get_settings","args":{"x":"\ud83d\ude00 \\ud800"}})");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].ok) << replies[0].value.dump();
  EXPECT_EQ(program_calls.size(), 1u);
}

// The script-message channel is open to every frame of a view; only the top
// frame's bridge script knows the key. Nothing else is answered or run, not
// even a refusal, since its ids could name the real page's calls.
TEST_F(BridgeFixture, MessagesWithoutTheFramesKeyAreDroppedUnanswered) {
  Bridge bridge = make_bridge();
  const std::string other_key = make_frame_key();
  ASSERT_NE(other_key, key);
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  for (const std::string& message : std::vector<std::string>{
           std::string(R"({"id":1,"cmd":"get_settings","args":{}})"),
           R"({"key":")" + other_key + R"(","id":2,"cmd":"get_settings","args":{}})",
           R"({"key":")" + other_key + R"(","id":3,"cmd":"plugin:app|version","args":{}})",
           R"({"key":")" + other_key + R"(","id":4,"cmd":"get_settings","args":{"x":)" + deep + "}}",
           R"({"key":")" + other_key + R"(","id":5,"cmd":"Nope","args":{}})",
           R"({"key":")" + key.substr(1) + R"(","id":6,"cmd":"get_settings","args":{}})",
           R"({"key":")" + key + R"(x","id":7,"cmd":"get_settings","args":{}})",
           std::string(R"({"key":5,"id":8,"cmd":"get_settings","args":{}})"),
       })
    send_raw(bridge, "main", message);
  EXPECT_TRUE(replies.empty());
  EXPECT_TRUE(program_calls.empty());
  EXPECT_TRUE(service_calls.empty());
  send(bridge, "main", R"({"id":9,"cmd":"get_settings","args":{}})");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].id, 9u);
}

// The bridge script reports the page's first focus listener so the shell can
// hold a new window back until then; the bridge answers that itself, for any
// window, and only from the frame with the key.
TEST_F(BridgeFixture, TheFocusListenedCallReachesTheShellsHookAndIsAnswered) {
  Bridge bridge = make_bridge();
  std::vector<std::string> listened;
  bridge.on_focus_listened([&](std::string_view label) { listened.emplace_back(label); });
  send(bridge, "notifications", R"({"id":11,"cmd":"__focus_listened","args":{}})");
  send(bridge, "a-window-without-permissions", R"({"id":12,"cmd":"__focus_listened","args":{}})");
  send_raw(bridge, "main", R"({"key":")" + make_frame_key() + R"(","id":13,"cmd":"__focus_listened","args":{}})");
  EXPECT_EQ(listened, (std::vector<std::string>{"notifications", "a-window-without-permissions"}));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_EQ(replies[0].id, 11u);
  EXPECT_TRUE(replies[1].ok);
  EXPECT_TRUE(program_calls.empty());
  EXPECT_TRUE(service_calls.empty());

  // Without a hook (a backend that does not wait for its pages) the call is still answered.
  Bridge plain = make_bridge();
  send(plain, "main", R"({"id":14,"cmd":"__focus_listened","args":{}})");
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_TRUE(replies[2].ok);
}

TEST(BridgeScripts, EachViewsScriptCarriesItsOwnKey) {
  const std::string first = make_frame_key(), second = make_frame_key();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_NE(first, second);
  const std::string script = bridge_init_script("main", first);
  EXPECT_NE(script.find(R"(const key = ")" + first + R"(";)"), std::string::npos);
  EXPECT_NE(script.find("{ key, id, cmd }"), std::string::npos);
}

TEST(BridgeMessage, BytesPayloadsDecodeFromBase64) {
  auto parsed = parse_bridge_message(R"({"id":3,"cmd":"x","bytes":"AQID"})");
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(std::holds_alternative<RawBytes>(parsed->payload));
  EXPECT_EQ(std::get<RawBytes>(parsed->payload), (RawBytes{1, 2, 3}));
}

TEST(BridgeScripts, ValuesArePastedAsJsonLiterals) {
  const std::string script = bridge_reply_script(4, false, Json("it's \"quoted\"</script>\u2028"));
  EXPECT_NE(script.find("__resolve(4,false,"), std::string::npos);
  EXPECT_NE(script.find(R"("it's \"quoted\"</script>)"), std::string::npos);
  const std::string event = bridge_event_script("navigate", Json("mirvane://x"));
  EXPECT_NE(event.find(R"(__event("navigate","mirvane://x"))"), std::string::npos);
  EXPECT_NE(bridge_init_script("main\"quote", "k").find(R"("main\"quote")"), std::string::npos);
}

}  // namespace
