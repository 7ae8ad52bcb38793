/*
 * Tests loading, saving and the get_settings and save_settings commands. A fake shell supplies the
 * configuration folder inside a fresh temporary folder, plus fake credential and autostart
 * services. load_settings gives the defaults for a missing, unreadable, oversized, too deeply
 * nested or invalid file and leaves it unchanged. The exception is a non-empty string auth_token:
 * it is first moved into the credential store, and the remaining members are written back sorted
 * and indented. save_settings writes all six keys, leaves no temporary file, and refuses text past
 * the 1,048,576-byte bound or a base folder with a NUL. Only a successful write goes on to apply
 * auto_start.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <string>

#include "settings/settings.hpp"
#include "app/dispatcher.hpp"
#include "platform/fake/fake_autostart.hpp"
#include "platform/fake/fake_credentials.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/known_folders.hpp"
#include "platform_facts.hpp"
#include "session/token_store.hpp"

namespace {

namespace fs = std::filesystem;
using orv::Json;
using orv::settings::AppSettings;

// The exact text save_settings writes for AppSettings{}: two-space indent, keys in record order
// rather than sorted, no trailing newline.
const char* const kDefaultFile =
    "{\n"
    "  \"base_folder\": null,\n"
    "  \"user_name\": null,\n"
    "  \"user_email\": null,\n"
    "  \"user_image\": null,\n"
    "  \"auto_start\": false,\n"
    "  \"verify_source\": false\n"
    "}";

// The configuration folder is a child of the temporary folder and is not created here. Tests can
// then check that loading creates it, or put a file in its place. The destructor removes the whole
// temporary folder.
class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() {
    std::random_device device;
    folder = fs::temp_directory_path() / ("orv-settings-" + std::to_string(device()) + std::to_string(device()));
    config = folder / "com.quillfen.mirvane";
    shell.set_config_dir(config);
    shell.services().credentials = &credentials;
    shell.services().autostart = &autostart;
  }
  ~SettingsTest() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  fs::path file() const { return config / "settings.json"; }
  // Creates the configuration folder first, then writes in binary mode so the exact bytes,
  // including \r\n, reach the file.
  void write_file(const std::string& text) {
    fs::create_directories(config);
    std::ofstream(file(), std::ios::binary) << text;
  }
  // Reads the whole file as raw bytes for exact comparison.
  std::string read_file() const {
    std::ifstream in(file(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Runs a command through the dispatcher as if it came from the "main" window. The responder
  // copies its result into answer, which is returned right after invoke_handler, so a reply must
  // arrive before that. "unanswered" remains if none did.
  std::pair<bool, Json> invoke(const std::string& command, Json args = Json::object()) {
    std::pair<bool, Json> answer{false, Json("unanswered")};
    orv::platform::InvokeRequest request{command, std::move(args), "main",
                                         orv::platform::Responder([&](bool ok, const Json& value) {
                                           answer = {ok, value};
                                         })};
    EXPECT_TRUE(orv::invoke_handler(shell, request));
    return answer;
  }

  fs::path folder;
  fs::path config;
  orv::platform::FakeCredentialStore credentials;
  orv::platform::FakeAutostart autostart;
  orv::platform::FakeShell shell;
};

TEST_F(SettingsTest, MissingFileGivesDefaultsAndWritesNothing) {
  EXPECT_EQ(orv::settings::load_settings(shell), AppSettings{});
  EXPECT_TRUE(fs::is_directory(config));  // created when the path is computed
  EXPECT_FALSE(fs::exists(file()));
}

// get_settings answers all six keys, null or false, even when the file holds none. Saving the
// defaults then writes exactly kDefaultFile.
TEST_F(SettingsTest, EmptyObjectGivesDefaultsAndSavingWritesAllSixKeys) {
  write_file("{}");
  auto answer = invoke("get_settings");
  ASSERT_TRUE(answer.first);
  EXPECT_EQ(answer.second.dump(),
            R"({"base_folder":null,"user_name":null,"user_email":null,"user_image":null,"auto_start":false,"verify_source":false})");
  ASSERT_TRUE(orv::settings::save_settings(shell, AppSettings{}));
  EXPECT_EQ(read_file(), kDefaultFile);
}

struct DecodeCase {
  const char* name;
  std::string text;
  bool valid;
};

// Combines the fixture with a parameter, so each decoding case gets its own temporary folder.
class SettingsDecoding : public SettingsTest, public ::testing::WithParamInterface<DecodeCase> {};

// A valid case must give user_name "Ayşe" and verify_source true. An invalid case gives every
// default, not the members that did parse.
TEST_P(SettingsDecoding, InvalidTextGivesEveryDefault) {
  const auto& param = GetParam();
  write_file(param.text);
  const AppSettings loaded = orv::settings::load_settings(shell);
  if (param.valid) {
    EXPECT_EQ(loaded.user_name, std::optional<std::string>("Ayşe"));
    EXPECT_TRUE(loaded.verify_source);
  } else {
    EXPECT_EQ(loaded, AppSettings{});
  }
  EXPECT_EQ(read_file(), param.text);  // never repaired
}

// Surrounding whitespace, null members and unknown members are accepted. A repeated key is
// refused, even an unknown one. So are trailing text or a second value, a byte order mark, a wrong
// type, null for a boolean, invalid UTF-8, a top-level array and empty text. Nesting 100 arrays
// deep is refused, as is a string of 2 << 20 = 2,097,152 bytes, past the 1 MiB bound.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsDecoding,
    ::testing::Values(
        DecodeCase{"valid", R"({"user_name":"Ayşe","verify_source":true})", true},
        DecodeCase{"surroundingWhitespace", " \t\r\n{\"user_name\":\"Ayşe\",\"verify_source\":true}\n\t ", true},
        DecodeCase{"unknownMembersAndNulls",
                   R"({"user_name":"Ayşe","verify_source":true,"base_folder":null,"x":{"y":[1,2]}})", true},
        DecodeCase{"unknownMemberTwiceIsStillARepeat", R"({"user_name":"Ayşe","verify_source":true,"x":1,"x":2})",
                   false},
        DecodeCase{"autoStartString", R"({"user_name":"Ayşe","verify_source":true,"auto_start":"true"})", false},
        DecodeCase{"repeatedKnownMember", R"({"user_name":"Ayşe","verify_source":true,"verify_source":true})", false},
        DecodeCase{"trailingText", R"({"user_name":"Ayşe","verify_source":true} x)", false},
        DecodeCase{"secondValue", R"({"user_name":"Ayşe","verify_source":true}{})", false},
        DecodeCase{"byteOrderMark", "\xEF\xBB\xBF{\"user_name\":\"Ayşe\",\"verify_source\":true}", false},
        DecodeCase{"cutShort", "{\n  \"user_name\": \"Ayşe\",\n  \"verify_so", false},
        DecodeCase{"booleanNull", R"({"user_name":"Ayşe","verify_source":null})", false},
        DecodeCase{"stringNumber", R"({"user_name":5,"verify_source":true})", false},
        DecodeCase{"notUtf8", "{\"user_name\":\"Ay\xFE\",\"verify_source\":true}", false},
        DecodeCase{"array", R"([null,"Ayşe",null,null,false,true])", false},
        DecodeCase{"empty", "", false},
        DecodeCase{"nestedBeyondTheBound",
                   R"({"user_name":"Ayşe","verify_source":true,"x":)" + std::string(100, '[') + std::string(100, ']') + "}",
                   false},
        DecodeCase{"largerThanASettingsFileCanBe",
                   R"({"user_name":"Ayşe","verify_source":true,"x":")" + std::string(2 << 20, 'x') + "\"}",
                   false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Start-up loads the settings before the window shows: a read error there
// must give the defaults, as a missing file does, and never throw.
TEST_F(SettingsTest, AFolderInThePlaceOfTheFileGivesTheDefaults) {
  // A folder named settings.json makes the read fail. Loading and get_settings must answer the
  // defaults, leave the folder, and never write to the credential store.
  fs::create_directories(file());
  EXPECT_EQ(orv::settings::load_settings(shell), AppSettings{});
  auto answer = invoke("get_settings");
  ASSERT_TRUE(answer.first) << answer.second.dump();
  EXPECT_EQ(answer.second, orv::settings::settings_json(AppSettings{}));
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_EQ(credentials.write_calls(), 0u);
}

// A file far beyond the bound loads as the defaults, and stays as it was.
TEST_F(SettingsTest, AFileOfAGigabyteGivesTheDefaults) {
  write_file(R"({"auth_token":"abc","user_name":"Ayşe"})");
  // The file holds an auth_token, but at this size it is not read. So no token is moved
  // (write_calls stays 0) and the size stays the same.
  fs::resize_file(file(), uintmax_t(1) << 30);  // sparse: no gigabyte on the disk
  EXPECT_EQ(orv::settings::load_settings(shell), AppSettings{});
  auto answer = invoke("get_settings");
  ASSERT_TRUE(answer.first) << answer.second.dump();
  EXPECT_EQ(answer.second, orv::settings::settings_json(AppSettings{}));
  EXPECT_EQ(fs::file_size(file()), uintmax_t(1) << 30);
  EXPECT_EQ(credentials.write_calls(), 0u);
}

// After the token moves, the other members are written back with keys sorted at every depth,
// arrays kept in order and a two-space indent. kDefaultFile from saving keeps record order
// instead.
TEST_F(SettingsTest, StoredAccessTokenMovesToTheCredentialStoreAndTheRestIsSorted) {
  write_file(R"({"zeta":1,"auth_token":"abc","alpha":{"b":[2,{"d":1,"c":0}],"a":"ç"}})");
  (void)invoke("get_settings");
  EXPECT_EQ(orv::session::read_token(&credentials, "com.quillfen.mirvane", "auth_token"), "abc");
  EXPECT_EQ(read_file(),
            "{\n"
            "  \"alpha\": {\n"
            "    \"a\": \"ç\",\n"
            "    \"b\": [\n"
            "      2,\n"
            "      {\n"
            "        \"c\": 0,\n"
            "        \"d\": 1\n"
            "      }\n"
            "    ]\n"
            "  },\n"
            "  \"zeta\": 1\n"
            "}");
}

// The token move rewrites the file: a value nested 100,000 levels deep would
// make the rewrite recurse past the stack on every start, and 10,000 levels
// would grow a 20 KB file to 200 MB with its indent. Beyond the bounds the
// file is left alone and loads as the defaults.
TEST_F(SettingsTest, AFileBeyondTheBoundsIsLeftAloneEvenWithAStoredToken) {
  // Both depths are past the nesting bound, so the file is not rewritten and its token is not
  // moved.
  for (size_t depth : {10'000u, 100'000u}) {
    const std::string text = R"({"auth_token":"abc","x":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    write_file(text);
    EXPECT_EQ(orv::settings::load_settings(shell), AppSettings{}) << depth;
    EXPECT_EQ(read_file(), text) << depth;
    EXPECT_FALSE(orv::session::read_token(&credentials, "com.quillfen.mirvane", "auth_token")) << depth;
  }
}

// The move comes first and does not depend on the store. Here the store refuses the write, yet
// auth_token still leaves the file. The invalid auto_start string stays and makes the load give
// the defaults.
TEST_F(SettingsTest, TokenMoveHappensBeforeDecodingAndFailuresDoNotStopIt) {
  // The file is not a valid record, the store refuses: the member still goes.
  credentials.fail_writes_for("auth_token");
  write_file(R"({"auth_token":"abc","auto_start":"yes"})");
  EXPECT_EQ(orv::settings::load_settings(shell), AppSettings{});
  EXPECT_EQ(credentials.entry_count(), 0u);
  EXPECT_EQ(read_file(), "{\n  \"auto_start\": \"yes\"\n}");
}

// None of these is moved: an empty string, a number, a different key, and text that is not a
// single JSON value. Each file stays byte for byte and the store is never written.
TEST_F(SettingsTest, OnlyANonEmptyStringAuthTokenIsMoved) {
  for (std::string text : {R"({"auth_token":"","user_name":"a"})", R"({"auth_token":12})",
                           R"({"refresh_token":"r","user_name":"a"})", R"({"auth_token":"abc"} trailing)"}) {
    write_file(text);
    (void)orv::settings::load_settings(shell);
    EXPECT_EQ(read_file(), text);
    EXPECT_EQ(credentials.write_calls(), 0u) << text;
  }
}

TEST_F(SettingsTest, PathsAndTextRoundTripWithStandardEscapes) {
  AppSettings settings;
  settings.base_folder = "C:\\Users\\Şule\\Çekimler";
  settings.user_name = "a\"b\x1f\n";
  settings.user_image = "https://x.example/p.png";
  settings.auto_start = false;
  settings.verify_source = true;
  ASSERT_TRUE(orv::settings::save_settings(shell, settings));
  const std::string text = read_file();
  EXPECT_NE(text.find(R"("base_folder": "C:\\Users\\Şule\\Çekimler",)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("user_name": "a\"b\u001f\n",)"), std::string::npos) << text;
  EXPECT_EQ(orv::settings::load_settings(shell), settings);
}

// After a save, settings.json is the only entry left in the folder, so no temporary or backup file
// remains.
TEST_F(SettingsTest, SaveLeavesOnlyTheFileBehind) {
  write_file("{\"user_name\":\"old\"}");
  AppSettings settings;
  settings.user_email = "a@b.example";
  ASSERT_TRUE(orv::settings::save_settings(shell, settings));
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(config)) {
    ++entries;
    EXPECT_EQ(entry.path().filename(), "settings.json");
  }
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(orv::settings::load_settings(shell), settings);
}

// Media ingest builds its folders from the base folder: cut at a NUL it would
// name another folder, so the save is refused and nothing changes.
TEST_F(SettingsTest, ABaseFolderWithANulIsNotSaved) {
  write_file(R"({"user_name":"Ayşe"})");
  // The NUL follows a valid path, so a reader that stops at the NUL would name the Medya folder.
  // The save fails with the EINVAL text, and the old file and autostart are untouched.
  Json record = {{"base_folder", (folder / "Medya").string() + std::string(1, '\0') + "x"}, {"auto_start", true}};
  auto answer = invoke("save_settings", {{"settings", record}});
  ASSERT_FALSE(answer.first);
  EXPECT_EQ(answer.second, "Ayarlar kaydedilemedi: Invalid argument (os error 22)");
  EXPECT_EQ(read_file(), R"({"user_name":"Ayşe"})");
  EXPECT_TRUE(autostart.calls().empty());
}

// A save the next read would refuse as too long would silently give every
// default at the next start: the save itself is refused, and what is saved
// up to the bound reads back whole. Saved and read back through the commands.
TEST_F(SettingsTest, WhatASaveAcceptsTheNextReadGivesBack) {
  // The largest file size that is accepted, 1,048,576 bytes.
  constexpr size_t kBound = 1 << 20;
  const Json old_record = {{"base_folder", (folder / "Medya").string()}, {"user_name", "Ayşe"}, {"verify_source", true}};
  // Gives the exact size save_settings would write for a picture, using the same decode_settings
  // and settings_file_text steps, so the cases can sit right at the bound.
  const auto file_size_with = [&](const std::string& user_image) {
    Json record = old_record;
    record["user_image"] = user_image;
    record["auto_start"] = true;
    return orv::settings::settings_file_text(*orv::settings::decode_settings(record))->size();
  };
  // frame is the file size with an empty picture. A picture of kBound − frame plain 'A' bytes
  // makes the file exactly kBound bytes.
  const size_t frame = file_size_with("");  // everything but the picture
  struct Case {
    const char* name;
    std::string user_image;
    bool accepted;
  };
  const std::string data_url = "data:image/png;base64,";
  const Case cases[] = {
      {"a 1.1 MB picture", data_url + std::string(1'100'000, 'A'), false},
      {"one byte over", std::string(kBound - frame + 1, 'A'), false},
      // Shorter than the bound, longer once each control byte is written as \u001f.
      {"escapes growing past", std::string(kBound / 4, '\x1f'), false},
      {"exactly the bound", std::string(kBound - frame, 'A'), true},
  };
  // Each case first saves the old record again, so the previous case's file has no effect. It also
  // notes the autostart call count, so only this save's calls are counted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(invoke("save_settings", {{"settings", old_record}}).first);
    const std::string old_text = read_file();
    const size_t calls_before = autostart.calls().size();

    Json record = old_record;
    record["user_image"] = c.user_image;
    record["auto_start"] = true;
    auto saved = invoke("save_settings", {{"settings", record}});
    auto read = invoke("get_settings");
    ASSERT_TRUE(read.first) << read.second.dump();
    // Accepted: the file is exactly kBound bytes, reads back whole, and autostart is enabled once.
    // Refused: the message gives the computed size, the file and autostart stay unchanged, and
    // get_settings returns the old record.
    if (c.accepted) {
      ASSERT_TRUE(saved.first) << saved.second.dump().substr(0, 200);
      EXPECT_EQ(fs::file_size(file()), kBound);
      EXPECT_EQ(read.second["user_image"], c.user_image);
      EXPECT_EQ(read.second["base_folder"], old_record["base_folder"]);
      EXPECT_EQ(read.second["auto_start"], true);
      EXPECT_EQ(autostart.calls().size(), calls_before + 1);
      EXPECT_TRUE(autostart.entry());
    } else {
      ASSERT_FALSE(saved.first);
      const size_t size = file_size_with(c.user_image);
      ASSERT_GT(size, kBound);
      EXPECT_EQ(saved.second, "Ayarlar kaydedilemedi: ayarlar " + std::to_string(size) +
                                  " bayt tutuyor, ayar dosyası en fazla 1048576 bayt olabilir");
      EXPECT_EQ(read_file(), old_text);
      EXPECT_EQ(autostart.calls().size(), calls_before);
      EXPECT_FALSE(autostart.entry());
      // auto_start reads false because old_record never set it.
      EXPECT_EQ(read.second, (Json{{"base_folder", old_record["base_folder"]},
                                   {"user_name", "Ayşe"},
                                   {"user_email", nullptr},
                                   {"user_image", nullptr},
                                   {"auto_start", false},
                                   {"verify_source", true}}));
    }
  }
}

// Saving auto_start true enables an entry named "Orvesta" for the current executable with no
// arguments, and false disables it. calls records both in order.
TEST_F(SettingsTest, SaveAppliesAutoStart) {
  Json record = {{"auto_start", true}};
  auto answer = invoke("save_settings", {{"settings", record}});
  ASSERT_TRUE(answer.first) << answer.second.dump();
  EXPECT_EQ(answer.second, Json(nullptr));
  auto entry = autostart.entry();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "Orvesta");
  EXPECT_EQ(entry->executable, orv::platform::current_executable());
  EXPECT_TRUE(entry->arguments.empty());

  answer = invoke("save_settings", {{"settings", {{"auto_start", false}}}});
  ASSERT_TRUE(answer.first);
  EXPECT_FALSE(autostart.entry());
  EXPECT_EQ(autostart.calls(), (std::vector<std::string>{"enable", "disable"}));

  // A failing service changes nothing in the answer.
  autostart.set_failing(true);
  answer = invoke("save_settings", {{"settings", {{"auto_start", true}}}});
  EXPECT_TRUE(answer.first);
}

TEST_F(SettingsTest, FailedWriteAnswersTheMessageAndLeavesAutoStartAlone) {
  // A file where the folder should be: no temporary file can be created there.
  fs::create_directories(folder);
  // A regular file at the configuration folder's path makes the write fail before auto_start is
  // applied. The expected message comes from a helper, because the system error text for this case
  // is platform-specific.
  std::ofstream(config) << "x";
  auto answer = invoke("save_settings", {{"settings", {{"auto_start", true}}}});
  ASSERT_FALSE(answer.first);
  const auto message = answer.second.get<std::string>();
  EXPECT_EQ(message, "Ayarlar kaydedilemedi: " + orv::test::error_text_for_file_in_a_file());
  EXPECT_TRUE(autostart.calls().empty());
}

// A missing settings key gets the dispatcher's argument error. Each bad value is refused by the
// same decoding rules as the file, and nothing is written or applied.
TEST_F(SettingsTest, SaveArgumentIsDecodedByTheSameRules) {
  write_file("{}");
  auto answer = invoke("save_settings");
  ASSERT_FALSE(answer.first);
  EXPECT_EQ(answer.second, Json("invalid args `settings` for command `save_settings`: command save_settings "
                                "missing required key settings"));
  for (Json bad : {Json{{"auto_start", "true"}}, Json{{"base_folder", 3}}, Json("x"), Json::array()}) {
    answer = invoke("save_settings", {{"settings", bad}});
    ASSERT_FALSE(answer.first);
    EXPECT_TRUE(answer.second.get<std::string>().starts_with("invalid args `settings` for command `save_settings`: "))
        << answer.second.dump();
  }
  EXPECT_EQ(read_file(), "{}");
  EXPECT_TRUE(autostart.calls().empty());
}

TEST_F(SettingsTest, EmptyConfigurationFolderFallsBackToTheCurrentDirectory) {
  // With an empty configuration folder, the path is relative to the current directory:
  // "./settings.json".
  shell.set_config_dir({});
  EXPECT_EQ(orv::settings::settings_path(shell), fs::path(".") / "settings.json");
}

}  // namespace
