/*
 * Tests the open_url_in_browser command through the dispatcher, on a FakeShell whose opener is
 * swapped for a recorder. The open helper builds an invoke request from the main window, captures
 * the responder's (ok, value) pair and returns it. The tests then compare that pair and the
 * recorded opener calls. They show that an existing folder goes to open_folder, while any other
 * text, including a path that doesn't exist, goes to open_url. They also show that an opener
 * failure comes back as false with a fixed prefix before the system text, and that bad arguments
 * are rejected before the opener is reached.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/dispatcher.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using orv::Json;
using orv::platform::FakeShell;

// Records each call as "url …" or "folder …" in call order, and fails every call with the same
// text while error is set.
class RecordingOpener : public orv::platform::Opener {
 public:
  orv::Status open_url(const std::string& url) override {
    // The call is logged before the error check, so a failing call still appears in calls.
    calls.push_back("url " + url);
    if (error) return orv::fail(*error);
    return {};
  }
  orv::Status open_folder(const std::filesystem::path& folder) override {
    calls.push_back("folder " + folder.string());
    if (error) return orv::fail(*error);
    return {};
  }
  std::vector<std::string> calls;
  std::optional<std::string> error;
};

std::pair<bool, Json> open(FakeShell& shell, Json args) {
  // The "unanswered" value survives only if the handler never calls the responder, so the equality
  // checks would then fail.
  std::pair<bool, Json> answer{false, Json("unanswered")};
  orv::platform::InvokeRequest request{"open_url_in_browser", std::move(args), "main",
                                       orv::platform::Responder([&](bool ok, const Json& v) { answer = {ok, v}; })};
  // Dispatch success is checked apart from the answer the command gives.
  EXPECT_TRUE(orv::invoke_handler(shell, request));
  return answer;
}

TEST(OpenUrlInBrowser, UrlsGoToTheDefaultHandlerAndExistingFoldersToTheFileManager) {
  FakeShell shell;
  RecordingOpener opener;
  shell.services().opener = &opener;
  const auto folder = std::filesystem::temp_directory_path().string();
  EXPECT_EQ(open(shell, {{"url", "https://example.test/legal"}}), (std::pair<bool, Json>{true, nullptr}));
  EXPECT_EQ(open(shell, {{"url", folder}}), (std::pair<bool, Json>{true, nullptr}));
  // A path that doesn't exist is not treated as a folder, so it goes to open_url.
  EXPECT_EQ(open(shell, {{"url", "/no/such/folder/anywhere"}}), (std::pair<bool, Json>{true, nullptr}));
  EXPECT_EQ(opener.calls, (std::vector<std::string>{"url https://example.test/legal", "folder " + folder,
                                                    "url /no/such/folder/anywhere"}));
}

TEST(OpenUrlInBrowser, FailureCarriesTheSystemText) {
  FakeShell shell;
  RecordingOpener opener;
  opener.error = "No application is registered as handling this file";
  shell.services().opener = &opener;
  EXPECT_EQ(open(shell, {{"url", "nohandler://x"}}),
            (std::pair<bool, Json>{false, "Tarayıcı açılamadı: No application is registered as handling this file"}));
}

TEST(OpenUrlInBrowser, ArgumentsAreDecodedByKeyBeforeAnythingOpens) {
  FakeShell shell;
  RecordingOpener opener;
  shell.services().opener = &opener;
  auto missing = open(shell, Json::object());
  EXPECT_FALSE(missing.first);
  EXPECT_EQ(missing.second,
            "invalid args `url` for command `open_url_in_browser`: command open_url_in_browser missing required key url");
  // A number where a string is expected also fails decoding; the empty call list covers both bad
  // requests.
  auto wrong = open(shell, {{"url", 5}});
  EXPECT_FALSE(wrong.first);
  EXPECT_TRUE(opener.calls.empty());
}

}  // namespace
