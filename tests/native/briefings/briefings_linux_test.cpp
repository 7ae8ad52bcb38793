#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "briefings/briefing_tree.hpp"
#include "briefings/briefings.hpp"
#include "app/dispatcher.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

namespace fs = std::filesystem;
using orv::Json;
using orv::briefings::BriefingEntry;
using orv::briefings::list_briefings;
using orv::briefings::read_briefing;
using orv::test::BriefingTree;
using orv::test::kSep;
using orv::test::set_modified;
using orv::test::unique_temp;
using orv::test::write_file;

TEST_F(BriefingTree, FileNameRuleGivesKindDateAndLabel) {
  struct Case {
    std::string relative, id, kind, date, label;
  };
  const std::vector<Case> cases = {
      // a date stem
      {"2026-12-07.md", "2026-12-07.md", "weekly", "2026-12-07", ""},
      {"ops/2026-12-08.md", "ops" + kSep + "2026-12-08.md", "weekly", "2026-12-08", ""},
      // a kind, a hyphen and a date
      {"finance-2026-12-15.md", "finance-2026-12-15.md", "finance", "2026-12-15", ""},
      {"ops/kb-freshness-2026-12-14.md", "ops" + kSep + "kb-freshness-2026-12-14.md", "kb-freshness", "2026-12-14", ""},
      // a hyphen eleven bytes from the end but no date after it
      {"team-2026-1x-15.md", "team-2026-1x-15.md", "team-2026-1x-15", "", ""},
      // the eleventh byte from the end inside a two-byte letter (ş is C5 9F)
      {"kişi\xC5\x9F" "2026-12-15.md", "kişi\xC5\x9F" "2026-12-15.md", "kişi\xC5\x9F" "2026-12-15", "", ""},
      // anything else: the whole stem
      {"sentry.md", "sentry.md", "sentry", "", ""},
      {"bakım_notları.md", "bakım_notları.md", "bakım_notları", "", ""},
      {"a.b.md", "a.b.md", "a.b", "", ""},
      // a month folder, no range check on the month
      {"2026-11/Delta Yapı.md", "2026-11" + kSep + "Delta Yapı.md", "customer-reports", "2026-11-01", "Delta Yapı"},
      {"2026-13/Kuzey Otel.md", "2026-13" + kSep + "Kuzey Otel.md", "customer-reports", "2026-13-01", "Kuzey Otel"},
      {"2026-10/2026-10-31.md", "2026-10" + kSep + "2026-10-31.md", "customer-reports", "2026-10-01", "2026-10-31"},
  };
  for (const auto& c : cases) add(c.relative, "x");
  auto entries = list_briefings(root);
  ASSERT_EQ(entries.size(), cases.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    const BriefingEntry* entry = find(entries, c.id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, c.kind);
    EXPECT_EQ(entry->date, c.date);
    EXPECT_EQ(entry->label, c.label);
    EXPECT_EQ(entry->size_bytes, 1u);
    EXPECT_EQ(entry->modified_ms, 1'700'000'000'000u);
  }
}

TEST_F(BriefingTree, OnlyTheAcceptedFoldersAndExactMdExtensionsAreListed) {
  add("team-2026-12-15.md");
  add("ops/sentry-2026-12-15.md");
  add("2026-12/Atlas.md");
  // left out
  add("notlar.txt");
  add("BUYUK.MD");
  add("karma.Md");
  add("uzun.markdown");
  add("md");            // a name without extension
  add(".md");           // a dot name has no extension
  add("arsiv/eski-2026-01-01.md");
  add("Ops/kapital.md");        // "ops" is case-sensitive
  add("ops/alt/derin.md");      // never below a sub-folder
  add("2026-12/alt/derin.md");
  add("2026-1/kisa.md");        // month name too short
  add("2026_12/altcizgi.md");
  add("20261-2/kaymis.md");
  fs::create_directories(root / "bos.md");  // a folder with an md name is no file

  auto ids = listed_ids();
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> expected = {"2026-12" + kSep + "Atlas.md", "ops" + kSep + "sentry-2026-12-15.md",
                                       "team-2026-12-15.md"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
}

TEST_F(BriefingTree, NamesThatAreNotUtf8AreLeftOutWithoutFailingTheListing) {
  add("iyi-2026-12-15.md");
  add("bozuk\xFF.md");
  add("ops/bozuk\xC3.md");
  add("\xFF\xFE/icinde.md");  // a folder whose name is not UTF-8 is not entered
  auto ids = listed_ids();
  EXPECT_EQ(ids, std::vector<std::string>{"iyi-2026-12-15.md"});
}

TEST_F(BriefingTree, LinksAreFollowedForFilesAndFolders) {
  fs::path outside = home / "elsewhere";
  write_file(outside / "disarida.md", "dış");
  write_file(outside / "klasor" / "haftalik-2026-12-01.md", "x");
  fs::create_symlink(outside / "disarida.md", root / "baglanti.md");
  fs::create_directory_symlink(outside / "klasor", root / "ops");
  fs::create_symlink(root / "yok.md", root / "kirik.md");  // a dangling link is no regular file
  auto ids = listed_ids();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"baglanti.md", "ops" + kSep + "haftalik-2026-12-01.md"}));
}

TEST_F(BriefingTree, SortsByDateThenModificationTimeAndKeepsWalkOrderForTies) {
  add("finance-2026-12-14.md", "x", 1000);
  add("team-2026-12-15.md", "x", 2000);
  add("finance-2026-12-15.md", "x", 3000);  // same date, later change first
  add("2026-11/Delta.md", "x", 9000);        // 2026-11-01
  add("serbest.md", "x", 1);                 // no date: after every dated entry
  add("digeri.md", "x", 5);
  add("ops/ayni-a.md", "x", 7000);
  add("ops/ayni-b.md", "x", 7000);

  auto entries = list_briefings(root);
  std::vector<std::string> ids;
  for (const auto& e : entries) ids.push_back(e.id);
  ASSERT_EQ(ids.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 4),
            (std::vector<std::string>{"finance-2026-12-15.md", "team-2026-12-15.md", "finance-2026-12-14.md",
                                      "2026-11" + kSep + "Delta.md"}));
  // Undated entries: modification time descending; the two equal ones in walk order.
  std::vector<std::string> undated(ids.begin() + 4, ids.end());
  ASSERT_EQ(undated.size(), 4u);
  EXPECT_EQ(undated[2], "digeri.md");
  EXPECT_EQ(undated[3], "serbest.md");
  std::vector<std::string> walk;
  for (const auto& item : fs::directory_iterator(root / "ops")) walk.push_back("ops" + kSep + item.path().filename().string());
  EXPECT_EQ((std::vector<std::string>{undated[0], undated[1]}), walk);
}

TEST_F(BriefingTree, ModificationBeforeTheEpochIsZero) {
  add("eski.md", "abc", -86'400'000);
  auto entries = list_briefings(root);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].modified_ms, 0u);
  EXPECT_EQ(entries[0].size_bytes, 3u);
}

TEST_F(BriefingTree, MillisecondsAreWholeWithFractionsDropped) {
  fs::path path = add("kesir.md");
  fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(
                                std::chrono::microseconds(1'700'000'000'123'999))));
  auto entries = list_briefings(root);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].modified_ms, 1'700'000'000'123u);
}

TEST(BriefingRoot, MissingRootListsNothingAndReadsFindNoFile) {
  fs::path home = unique_temp("orv-briefings-empty-");
  fs::path root = home / "mirvane-digest";
  EXPECT_TRUE(list_briefings(root).empty());
  EXPECT_TRUE(list_briefings(std::nullopt).empty());
  EXPECT_EQ(read_briefing(root, "finance-2026-12-15.md").error(), "Brifing dosyası bulunamadı");
  EXPECT_EQ(read_briefing(std::nullopt, "finance-2026-12-15.md").error(), "Ana dizin bulunamadı");
  // A plain file where the root folder should be.
  write_file(root, "not a folder");
  EXPECT_TRUE(list_briefings(root).empty());
  fs::remove_all(home);
}

TEST_F(BriefingTree, ReadsAnyMarkdownFileUnderTheRoot) {
  add("finance-2026-12-15.md", "# Sabah Finans Brifingi\n\nKasa: **₺1.250.000**\n");
  add("arsiv/derin/eski.md", "arşiv");  // not listed, but readable
  add("2026-12/Atlas Medya.md", "aylık");
  fs::path outside = home / "elsewhere";
  write_file(root / "ops" / "asil.md", "içeride");
  fs::create_symlink(root / "ops" / "asil.md", root / "kisayol.md");

  struct Case {
    std::string id, text;
  };
  const std::vector<Case> cases = {
      {"finance-2026-12-15.md", "# Sabah Finans Brifingi\n\nKasa: **₺1.250.000**\n"},
      {"arsiv" + kSep + "derin" + kSep + "eski.md", "arşiv"},
      {"2026-12" + kSep + "Atlas Medya.md", "aylık"},
      {"kisayol.md", "içeride"},  // a link that stays inside
      {"ops" + kSep + "." + kSep + "asil.md", "içeride"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto text = read_briefing(root, c.id);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, c.text);
  }
}

TEST_F(BriefingTree, RefusesEveryWayOut) {
  fs::path outside = home / "elsewhere";
  write_file(home / "gizli.md", "dışarıda");
  write_file(outside / "hedef.md", "dışarıda");
  fs::create_directories(outside / "klasor");
  write_file(outside / "klasor" / "ic.md", "dışarıda");
  fs::create_symlink(outside / "hedef.md", root / "kacis.md");
  fs::create_directory_symlink(outside / "klasor", root / "ops");
  // A sibling whose name starts like the root: a string prefix test would let it in.
  write_file(home / "mirvane-digest-eski" / "x.md", "komşu");
  fs::create_symlink(home / "mirvane-digest-eski" / "x.md", root / "komsu.md");
  add("ic.md");

  struct Case {
    std::string id, message;
  };
  const std::vector<Case> cases = {
      {".." + kSep + "gizli.md", "Geçersiz brifing yolu"},
      {"ops" + kSep + ".." + kSep + "ic.md", "Geçersiz brifing yolu"},  // `..` is refused wherever it stands
      {".." + kSep + "mirvane-digest-eski" + kSep + "x.md", "Geçersiz brifing yolu"},
      {(home / "gizli.md").string(), "Geçersiz brifing yolu"},
      {(root / "ic.md").string(), "Geçersiz brifing yolu"},  // absolute, even when it points inside
      {(home / "yok.md").string(), "Geçersiz brifing yolu"},  // nothing tells whether it exists
      {".." + kSep + "yok.md", "Geçersiz brifing yolu"},
      {"kacis.md", "Geçersiz brifing yolu"},               // a link out of the root
      {"komsu.md", "Geçersiz brifing yolu"},               // into the look-alike sibling
      {"ops" + kSep + "ic.md", "Geçersiz brifing yolu"},   // through a linked folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto text = read_briefing(root, c.id);
    ASSERT_FALSE(text.has_value()) << *text;
    EXPECT_EQ(text.error(), c.message);
  }
}

TEST_F(BriefingTree, ReadFailuresHaveTheirMessages) {
  add("notlar.txt", "metin");
  add("okunur.md", "okunur");
  add("BUYUK.MD", "büyük");
  add("bozuk.md", std::string("ge\xC3\x28\xFF", 5));
  fs::create_directories(root / "klasor.md");
  fs::create_symlink(root / "notlar.txt", root / "takma.md");  // the target's extension counts

  struct Case {
    std::string id, message;
  };
  const std::vector<Case> cases = {
      {"notlar.txt", "Yalnız Markdown brifingler okunabilir"},
      {"BUYUK.MD", "Yalnız Markdown brifingler okunabilir"},
      {"takma.md", "Yalnız Markdown brifingler okunabilir"},
      {"yok.md", "Brifing dosyası bulunamadı"},
      {"bozuk.md", "Brifing okunamadı: stream did not contain valid UTF-8"},
      {"klasor.md", "Brifing okunamadı: Is a directory (os error 21)"},
      // Cut at the NUL it would be another file, which exists.
      {"okunur.md" + std::string(1, '\0') + ".txt", "Brifing dosyası bulunamadı"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto text = read_briefing(root, c.id);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), c.message);
  }
  // Listed all the same: the listing does not read contents.
  auto ids = listed_ids();
  EXPECT_NE(std::find(ids.begin(), ids.end(), "bozuk.md"), ids.end());
}

TEST_F(BriefingTree, ABriefingThatVanishesAfterListingIsNotFound) {
  fs::path path = add("team-2026-12-15.md");
  auto entries = list_briefings(root);
  ASSERT_EQ(entries.size(), 1u);
  fs::remove(path);
  EXPECT_EQ(read_briefing(root, entries[0].id).error(), "Brifing dosyası bulunamadı");
}

TEST_F(BriefingTree, ARootThatIsADanglingLinkCountsAsMissing) {
  fs::remove_all(root);
  fs::create_symlink(home / "nowhere", root);
  EXPECT_TRUE(list_briefings(root).empty());
  EXPECT_EQ(read_briefing(root, "x.md").error(), "Brifing dosyası bulunamadı");
}

// Through the dispatcher, as the page calls it: the root comes from the home folder.
class BriefingCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new fs::path(unique_temp("orv-briefings-home-"));
    // The home folder is read from HOME on every call.
    setenv("HOME", home_->c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(*home_, ignored);
    delete home_;
  }

  struct Answer {
    bool ok = false;
    Json value = Json("unanswered");
    std::thread::id thread;  // where the answer was given
  };

  // Sends one request as the page does and waits (bounded) for its answer.
  Answer invoke(const std::string& command, Json args = Json::object()) {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<Answer> answer;
    orv::platform::InvokeRequest request{command, std::move(args), "main",
                                         orv::platform::Responder([&](bool ok, const Json& value) {
                                           std::lock_guard lock(mutex);
                                           answer = Answer{ok, value, std::this_thread::get_id()};
                                           answered.notify_all();
                                         })};
    EXPECT_TRUE(orv::invoke_handler(shell, request));
    std::unique_lock lock(mutex);
    if (!answered.wait_for(lock, std::chrono::seconds(20), [&] { return answer.has_value(); })) {
      ADD_FAILURE() << command << " was not answered";
      // The responder still refers to this frame: wait for the task before leaving.
      lock.unlock();
      shell.runtime().drain();
      lock.lock();
      return answer.value_or(Answer{});
    }
    return *answer;
  }
  std::pair<bool, Json> call(const std::string& command, Json args = Json::object()) {
    Answer answer = invoke(command, std::move(args));
    return {answer.ok, answer.value};
  }

  static fs::path* home_;
  orv::platform::FakeShell shell;
};
fs::path* BriefingCommands::home_ = nullptr;

TEST_F(BriefingCommands, ListAndReadAnswerJsonInTheirShape) {
  ASSERT_EQ(call("list_briefings"), (std::pair<bool, Json>{true, Json::array()}));
  fs::path root = *home_ / "mirvane-digest";
  write_file(root / "ops" / "finance-2026-12-15.md", "# Kasa\n");
  set_modified(root / "ops" / "finance-2026-12-15.md", 1'765'800'000'000);

  auto [ok, list] = call("list_briefings");
  ASSERT_TRUE(ok);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].dump(), "{\"id\":\"ops" + kSep +
                                "finance-2026-12-15.md\",\"kind\":\"finance\",\"date\":\"2026-12-15\","
                                "\"label\":\"\",\"modified_ms\":1765800000000,\"size_bytes\":7}");

  EXPECT_EQ(call("read_briefing", {{"id", list[0]["id"]}}), (std::pair<bool, Json>{true, Json("# Kasa\n")}));
  EXPECT_EQ(call("read_briefing", {{"id", ".." + kSep + "x.md"}}),
            (std::pair<bool, Json>{false, Json("Geçersiz brifing yolu")}));
}

TEST_F(BriefingCommands, AMissingOrNonStringIdIsRefusedByDecoding) {
  for (const Json& args : {Json::object(), Json{{"id", 7}}, Json{{"id", nullptr}}}) {
    SCOPED_TRACE(args.dump());
    auto [ok, message] = call("read_briefing", args);
    EXPECT_FALSE(ok);
    ASSERT_TRUE(message.is_string());
    EXPECT_NE(message.get<std::string>().find("invalid args `id` for command `read_briefing`"), std::string::npos);
  }
}

// The walk and the read leave the window's thread, and a folder of many
// thousand briefings answers the newest ones only; the rest stay readable.
TEST_F(BriefingCommands, ListAndReadRunAsTasksAndTheListIsBounded) {
  fs::path root = *home_ / "mirvane-digest";
  fs::remove_all(root);
  const size_t bound = orv::briefings::kMaxListedBriefings;
  for (size_t i = 0; i < bound; ++i) {
    fs::path path = root / ("team-" + std::to_string(i) + "-2026-12-15.md");
    write_file(path, "x");
    set_modified(path, 1'765'800'000'000 + static_cast<long long>(i));
  }
  write_file(root / "arsiv.md", "# Eski\n");  // undated: last in the order, past the bound

  const auto caller = std::this_thread::get_id();
  Answer list = invoke("list_briefings");
  ASSERT_TRUE(list.ok) << list.value.dump();
  EXPECT_NE(list.thread, caller);
  ASSERT_EQ(list.value.size(), bound);
  EXPECT_EQ(list.value.front()["id"], "team-" + std::to_string(bound - 1) + "-2026-12-15.md");
  EXPECT_EQ(list.value.back()["id"], "team-0-2026-12-15.md");
  for (const Json& entry : list.value) ASSERT_NE(entry["id"], "arsiv.md");

  Answer read = invoke("read_briefing", {{"id", "arsiv.md"}});
  EXPECT_NE(read.thread, caller);
  EXPECT_EQ(std::pair(read.ok, read.value), std::pair(true, Json("# Eski\n")));
  Answer refused = invoke("read_briefing", {{"id", "yok.md"}});
  EXPECT_NE(refused.thread, caller);
  EXPECT_EQ(std::pair(refused.ok, refused.value), std::pair(false, Json("Brifing dosyası bulunamadı")));
  fs::remove_all(root);
}

}  // namespace
