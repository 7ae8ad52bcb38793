/*
 * Tests for Bridge, which takes a text message from a window, parses it and routes it, then
 * answers through a callback with the call id, an ok flag and a value. Names starting with
 * "plugin:" go to the ServiceRouter under their key, such as "app|version", and only after the
 * permission check for the window's label. Other names go to the program handler, and a name that
 * nothing takes is answered as not found. The remaining tests cover parse_bridge_message and the
 * scripts built to send replies, events and the first setup to a window.
 */
#include <gtest/gtest.h>

#include "platform/bridge.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using orv::Json;
using namespace orv::platform;

// One call of the reply callback, as it was made.
struct Reply {
  uint64_t id = 0;
  bool ok = false;
  Json value;
};

// Records every reply, plus each call that reached the program or a service as "name@label", so a
// test can check which window's call actually ran.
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
    // The program handler takes only get_settings; returning false for any other name leaves the
    // call to be answered as not found.
    auto program = [this](Shell&, InvokeRequest& request) {
      if (request.command != "get_settings") return false;
      program_calls.push_back(request.command + "@" + request.window_label);
      request.responder.resolve(Json{{"auto_start", false}});
      return true;
    };
    // Returns nullopt to allow a call and a message to refuse it: "main" and "notifications" may
    // call any key except opener|open_url, and every other label is refused.
    auto permissions = [](std::string_view label, std::string_view key) -> std::optional<std::string> {
      if ((label == "main" || label == "notifications") && key != "opener|open_url") return std::nullopt;
      return std::string(key) + " not allowed for " + std::string(label);
    };
    return Bridge(program, std::move(router), permissions);
  }

  void send(Bridge& bridge, const std::string& label, const std::string& text) {
    bridge.handle(shell, label, text, [this](uint64_t id, bool ok, const Json& value) { replies.push_back({id, ok, value}); });
  }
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
  // Matching is exact, so a change of case makes the name unknown; an unregistered service key is
  // reported with its full "plugin:" name.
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
  // Refused even for main, since the permission check turns opener|open_url down for that label.
  send(bridge, "main", R"({"id":3,"cmd":"plugin:opener|open_url","args":{"url":"https://x"}})");
  // The program's own commands are not part of the permissions.
  send(bridge, "automation-1", R"({"id":4,"cmd":"get_settings","args":{}})");
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_FALSE(replies[1].ok);
  EXPECT_EQ(replies[1].value, Json("app|version not allowed for automation-1"));
  EXPECT_FALSE(replies[2].ok);
  EXPECT_TRUE(replies[3].ok);
  // Only the call from notifications ran; the refused calls never reached the service.
  EXPECT_EQ(service_calls, std::vector<std::string>{"app|version@notifications"});
}

TEST_F(BridgeFixture, AHandlerThatDropsItsCallStillAnswers) {
  Bridge bridge = make_bridge();
  // The event|emit handler never resolves its call, yet the bridge still sends one failed answer
  // for id 9.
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
  // "not json" and the message without an id get no reply; the missing command and the bytes field
  // that is not valid base64 are each answered as failures with their ids.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].id, 5u);
  EXPECT_FALSE(replies[0].ok);
  EXPECT_EQ(replies[1].id, 6u);
  EXPECT_FALSE(replies[1].ok);
}

TEST(BridgeMessage, BytesPayloadsDecodeFromBase64) {
  auto parsed = parse_bridge_message(R"({"id":3,"cmd":"x","bytes":"AQID"})");
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(std::holds_alternative<RawBytes>(parsed->payload));
  // "AQID" decodes to the bytes 1, 2, 3, and the payload then holds RawBytes.
  EXPECT_EQ(std::get<RawBytes>(parsed->payload), (RawBytes{1, 2, 3}));
}

TEST(BridgeScripts, ValuesArePastedAsJsonLiterals) {
  // The value is written into the script as a JSON literal, so its quotes come out escaped, as the
  // searches below expect.
  const std::string script = bridge_reply_script(4, false, Json("it's \"quoted\"</script>\u2028"));
  EXPECT_NE(script.find("__resolve(4,false,"), std::string::npos);
  EXPECT_NE(script.find(R"("it's \"quoted\"</script>)"), std::string::npos);
  const std::string event = bridge_event_script("navigate", Json("mirvane://x"));
  EXPECT_NE(event.find(R"(__event("navigate","mirvane://x"))"), std::string::npos);
  // The window label in the setup script is quoted as a JSON string, with its own quote escaped.
  EXPECT_NE(bridge_init_script("main\"quote").find(R"("main\"quote")"), std::string::npos);
}

}  // namespace
