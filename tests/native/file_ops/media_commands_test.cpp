/*
 * Drives the media commands end to end through orv::invoke_handler, using a fake shell, a
 * recording opener and fake volumes, and checks the JSON each command answers. The invoke helper
 * wraps one request with a responder that fulfils a promise, so each call blocks until the
 * dispatcher answers, even when the answer comes from another thread. The fixture resets the
 * shared COPY_CANCELLED and COPY_IN_PROGRESS flags before each test because copy runs read and set
 * them. Copy tests build real files in a TempDir and check what lands in its dest folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include <fmt/format.h>

#include "file_ops/copy_flags.hpp"
#include "file_ops/text.hpp"
#include "file_ops_support.hpp"
#include "app/dispatcher.hpp"
#include "platform/fake/fake_shell.hpp"
#include "platform/fake/fake_volumes.hpp"
#include "platform_facts.hpp"

namespace {

using namespace orv::test;
using orv::Json;
using orv::platform::FakeShell;
using orv::platform::InvokeRequest;
using orv::platform::Responder;

// A refused command comes back with ok false and, in these tests, a string value.
struct Answer {
  bool ok = false;
  Json value;
};

// Sends one request through the dispatcher and waits for its answer.
Answer invoke(FakeShell& shell, const std::string& command, Json args) {
  // The promise is shared so that every copy of the responder reaches the same promise.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  InvokeRequest request{command, std::move(args), "main",
                        Responder([promise](bool ok, const Json& value) { promise->set_value({ok, value}); })};
  EXPECT_TRUE(orv::invoke_handler(shell, request));
  return future.get();
}

// Stands in for the platform opener: it records each request as "url ..." or "folder ..." and
// reports success, so tests can check what would have been opened.
class RecordingOpener : public orv::platform::Opener {
 public:
  orv::Status open_url(const std::string& url) override {
    opened.push_back("url " + url);
    return {};
  }
  orv::Status open_folder(const std::filesystem::path& folder) override {
    opened.push_back("folder " + folder.string());
    return {};
  }
  std::vector<std::string> opened;
};

class MediaCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    orv::file_ops::COPY_CANCELLED = false;
    orv::file_ops::COPY_IN_PROGRESS = false;
    shell.services().opener = &opener;
    shell.services().volumes = &volumes;
  }
  // Builds copy_assignments arguments in the page's camelCase shape, with verifySource always on.
  Json copy_args(const std::vector<orv::file_ops::MediaFile>& files, Json assignments, bool keep = true) {
    return {{"allFiles", files}, {"assignments", std::move(assignments)}, {"keepSource", keep}, {"verifySource", true}};
  }
  // Builds an assignment record with snake_case keys. An empty base means the test's dest folder,
  // and the extra task_id key is accepted alongside the others.
  Json assignment(uint64_t start, uint64_t end, std::string base = "") {
    if (base.empty()) base = (tmp / "dest").string();
    return {{"customer_name", "Acme"}, {"task_title", "Shoot"}, {"date_prefix", "250314"}, {"sd_card_name", "C"},
            {"base_path", base},       {"start_index", start},  {"end_index", end},       {"task_id", "ignored"}};
  }

  TempDir tmp;
  FakeShell shell;
  RecordingOpener opener;
  orv::platform::FakeVolumeApi volumes;
};

TEST_F(MediaCommands, CopyAnswersOneResultPerAssignment) {
  std::vector<orv::file_ops::MediaFile> files{card_file(tmp / "card" / "A.MP4", 100, 1),
                                              card_file(tmp / "card" / "B.MP4", 100, 2)};
  // Two single-file assignments covering indices 0..0 and 1..1, so the answer holds two results.
  auto answer = invoke(shell, "copy_assignments", copy_args(files, {assignment(0, 0), assignment(1, 1)}));
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  ASSERT_EQ(answer.value.size(), 2u);
  EXPECT_EQ(answer.value[0]["success"], true);
  EXPECT_EQ(answer.value[1]["total_files"], 1);
  EXPECT_FALSE(orv::file_ops::COPY_IN_PROGRESS);
}

TEST_F(MediaCommands, ValidationStopsBeforeAnythingIsTouched) {
  std::vector<orv::file_ops::MediaFile> files;
  for (int i = 0; i < 5; ++i) files.push_back(card_file(tmp / "card" / fmt::format("{}.MP4", i), 10, i));
  // Set before the call to show that a refused run leaves the cancel flag as it found it.
  orv::file_ops::COPY_CANCELLED = true;
  auto answer = invoke(shell, "copy_assignments", copy_args(files, {assignment(0, 1), assignment(3, 5)}));
  EXPECT_FALSE(answer.ok);
  // Assignment numbers start at 1. The range 3..5 over five files fails because end index 5 is not
  // below the count of 5, and no dest folder has been created by then.
  EXPECT_EQ(answer.value, "Atama 2: bitiş indeksi dosya sayısını aşıyor (5 >= 5)");
  EXPECT_FALSE(std::filesystem::exists(tmp / "dest"));
  EXPECT_TRUE(orv::file_ops::COPY_CANCELLED);  // untouched by a refused run
  EXPECT_FALSE(orv::file_ops::COPY_IN_PROGRESS);

  // A base path made only of spaces counts as no folder chosen.
  answer = invoke(shell, "copy_assignments", copy_args(files, {assignment(0, 0, "   ")}));
  EXPECT_EQ(answer.value, "Atama 1: ana klasör seçili değil");
}

TEST_F(MediaCommands, EarlierCancelIsForgottenAndEmptyListAnswersEmpty) {
  // Cancelling with no copy running still answers ok with null, and the next copy starts
  // uncancelled.
  auto answer = invoke(shell, "cancel_copy", Json::object());
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  std::vector<orv::file_ops::MediaFile> files{card_file(tmp / "card" / "A.MP4", 100, 1)};
  answer = invoke(shell, "copy_assignments", copy_args(files, {assignment(0, 0)}));
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value[0]["cancelled"], false);
  answer = invoke(shell, "copy_assignments", copy_args(files, Json::array()));
  EXPECT_EQ(answer.value, Json::array());
  EXPECT_FALSE(orv::file_ops::COPY_CANCELLED);
}

TEST_F(MediaCommands, SecondCopyWhileOneRunsIsRefusedAtOnce) {
  std::vector<orv::file_ops::MediaFile> files{card_file(tmp / "card" / "A.MP4", 100, 1)};
  std::optional<Answer> second;
  // The worker's first event arrives on the worker thread while the first call runs.
  shell.listen("copy-progress", [&](orv::platform::Shell&, const std::string&) {
    if (!second) second = invoke(shell, "copy_assignments", copy_args(files, {assignment(0, 0)}));
  });
  auto first = invoke(shell, "copy_assignments", copy_args(files, {assignment(0, 0)}));
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->ok);
  EXPECT_EQ(second->value, "Başka bir aktarım zaten devam ediyor");
  EXPECT_TRUE(first.ok);
  // Once the first run ends, the same copy is allowed again; A.MP4 already sits at its destination
  // from the first run, so it is reported as skipped.
  auto third = invoke(shell, "copy_assignments", copy_args(files, {assignment(0, 0)}));
  EXPECT_TRUE(third.ok);
  EXPECT_EQ(third.value[0]["skipped_files"], Json::array({"A.MP4"}));
}

// While the worker runs, the command holds no task thread: both of the
// runtime's task threads can run tasks that wait for each other.
TEST_F(MediaCommands, RunningCopyLeavesTheTaskThreadsFree) {
  std::vector<orv::file_ops::MediaFile> files{card_file(tmp / "card" / "A.MP4", 100, 1)};
  std::mutex mutex;
  std::condition_variable changed;
  bool worker_inside = false, release = false;
  // Holds the worker inside its first progress event until release is set, which keeps the copy
  // running for the rest of the test.
  shell.listen("copy-progress", [&](orv::platform::Shell&, const std::string&) {
    std::unique_lock lock(mutex);
    worker_inside = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  auto answered = std::make_shared<std::promise<Answer>>();
  auto answer = answered->get_future();
  InvokeRequest request{"copy_assignments", copy_args(files, {assignment(0, 0)}), "main",
                        Responder([answered](bool ok, const Json& value) { answered->set_value({ok, value}); })};
  // Called directly rather than through invoke, because invoke would block on the answer while the
  // worker is held.
  ASSERT_TRUE(orv::invoke_handler(shell, request));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return worker_inside; }));
  }

  int arrived = 0;
  bool both_met = true;
  // Two tasks that each wait for the other can only both finish if two task threads are free at
  // once; a copy that held one thread would leave arrived at 1.
  for (int i = 0; i < 2; ++i) {
    shell.runtime().spawn([&] {
      std::unique_lock lock(mutex);
      ++arrived;
      changed.notify_all();
      if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return arrived == 2; })) both_met = false;
    });
  }
  {
    std::unique_lock lock(mutex);
    // Waits up to 60 s for both tasks to arrive. Release is set even if they don't, so the held
    // worker can finish and the answer still arrives.
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return arrived == 2; });
    EXPECT_EQ(arrived, 2) << "a task thread was held by the running copy";
    release = true;
    changed.notify_all();
  }
  Answer result = answer.get();
  EXPECT_TRUE(result.ok) << result.value;
  EXPECT_EQ(result.value[0]["total_files"], 1);
  // Waits for the spawned tasks to finish before reading both_met, which they write.
  shell.runtime().drain();
  EXPECT_TRUE(both_met);
  EXPECT_FALSE(orv::file_ops::COPY_IN_PROGRESS);
}

TEST_F(MediaCommands, MistypedArgumentsGetTheDecoderMessage) {
  // A size of -1 cannot be decoded, so the whole call is refused with a message that names the
  // argument and the command.
  auto answer = invoke(shell, "copy_assignments",
                       {{"allFiles", Json::array({{{"name", "A"}, {"path", "/x"}, {"size", -1}, {"modified_at", 0},
                                                   {"kind", "video"}}})},
                        {"assignments", Json::array()}, {"keepSource", true}, {"verifySource", false}});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid args `allFiles` for command `copy_assignments`"))
      << answer.value;
  answer = invoke(shell, "eject_volume", {{"volumePath", 5}});
  EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid args `volumePath`"));
}

TEST_F(MediaCommands, VolumesAndEjection) {
  orv::platform::FakeDrive card;
  card.root = "E:\\";
  card.label = "KART";
  volumes.set_drives({card});
  auto answer = invoke(shell, "list_volumes", Json::object());
  ASSERT_TRUE(answer.ok);
  // The listed name is the label followed by the drive root's letter and colon in parentheses.
  EXPECT_EQ(answer.value[0]["name"], "KART (E:)");
  answer = invoke(shell, "eject_volume", {{"volumePath", "E:\\"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  // The fake drive's eject error is passed through after a fixed prefix.
  volumes.drive("E:\\")->eject_error = "boom";
  answer = invoke(shell, "eject_volume", {{"volumePath", "E:\\"}});
  EXPECT_EQ(answer.value, "çıkarma isteği başarısız: boom");
  // With no volume service set, list_volumes fails with an answer that starts with the "Thread
  // hatası: " prefix.
  shell.services().volumes = nullptr;
  answer = invoke(shell, "list_volumes", Json::object());
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.value.get<std::string>().starts_with("Thread hatası: ")) << answer.value;
}

TEST_F(MediaCommands, RootsAndListing) {
  write_file(tmp / "card" / "DCIM" / "100" / "IMG.JPG", "jpeg");
  // A DCIM folder holding one JPG is detected as a DCIM root, and its path is fed back into
  // list_media_files as the page would feed it.
  auto answer = invoke(shell, "detect_media_roots", {{"volumePath", (tmp / "card").string()}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value[0]["camera_type"], "DCIM");
  answer = invoke(shell, "list_media_files", {{"rootPath", answer.value[0]["path"]}});
  ASSERT_EQ(answer.value.size(), 1u);
  // The size is the byte length of the four-character contents, and .JPG is classed as a photo.
  EXPECT_EQ(answer.value[0]["size"], 4);
  EXPECT_EQ(answer.value[0]["kind"], "photo");
}

TEST_F(MediaCommands, PreviewsAnswerNull) {
  write_file(tmp / "a.jpg", "x");
  // Each preview command answers ok with null here, even for /x.mp4, a path that does not exist.
  for (auto [command, args] : std::vector<std::pair<std::string, Json>>{
           {"generate_thumbnail", {{"path", (tmp / "a.jpg").string()}, {"size", 256}}},
           {"video_duration", {{"path", "/x.mp4"}}},
           {"generate_video_frame", {{"path", "/x.mp4"}, {"timestamp", 1.5}}}}) {
    auto answer = invoke(shell, command, args);
    EXPECT_TRUE(answer.ok) << command;
    EXPECT_EQ(answer.value, nullptr) << command;
  }
}

TEST_F(MediaCommands, PreviewSizesMustBeWholeNumbersAThumbnailCanHave) {
  write_file(tmp / "a.jpg", "x");
  // 0 and 4294967295 are the two ends of the u32 range, and both are accepted.
  for (Json size : {Json(0), Json(4294967295u)}) {
    auto answer = invoke(shell, "generate_thumbnail", {{"path", (tmp / "a.jpg").string()}, {"size", size}});
    EXPECT_TRUE(answer.ok) << size.dump() << " " << answer.value.dump();
  }
  // Negative, fractional, too large and string sizes are refused, each with its own decoder detail
  // appended to the common prefix.
  const std::vector<std::pair<Json, std::string>> refused = {
      {Json(-1), "invalid value: integer `-1`, expected u32"},
      {Json(3.9), "invalid type: floating point `3.9`, expected u32"},
      {Json(1e20), "invalid type: floating point `1e+20`, expected u32"},
      {Json(4294967296u), "invalid value: integer `4294967296`, expected u32"},
      {Json("256"), "invalid type: string `\"256\"`, expected u32"},
  };
  for (const auto& [size, detail] : refused) {
    auto answer = invoke(shell, "generate_thumbnail", {{"path", (tmp / "a.jpg").string()}, {"size", size}});
    EXPECT_FALSE(answer.ok) << size.dump();
    EXPECT_EQ(answer.value, Json("invalid args `size` for command `generate_thumbnail`: " + detail)) << size.dump();
  }
}

TEST_F(MediaCommands, FreeSpaceAndOpeningFolders) {
  auto answer = invoke(shell, "get_available_disk_space", {{"path", tmp.path().string()}});
  ASSERT_TRUE(answer.ok);
  EXPECT_GT(answer.value.get<uint64_t>(), 0u);
  // A folder not created yet: the volume that would hold it.
  answer = invoke(shell, "get_available_disk_space", {{"path", (tmp / "missing" / "x").string()}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_GT(answer.value.get<uint64_t>(), 0u);
  const auto unreadable = orv::test::path_without_free_space(tmp.path());
  answer = invoke(shell, "get_available_disk_space", {{"path", unreadable.path.string()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Disk alanı okunamadı: " + unreadable.error_text);

  // A missing folder is refused before the opener is called, so nothing is recorded.
  answer = invoke(shell, "open_folder_in_finder", {{"path", (tmp / "missing").string()}});
  EXPECT_EQ(answer.value, "Dosya yöneticisi açılamadı: No such file or directory (os error 2)");
  EXPECT_TRUE(opener.opened.empty());
  answer = invoke(shell, "open_folder_in_finder", {{"path", tmp.path().string()}});
  EXPECT_TRUE(answer.ok);
  write_file(tmp / "a b.txt", "x");
  // A file path is opened as a file URL with the space escaped as %20, not as a folder.
  answer = invoke(shell, "open_folder_in_finder", {{"path", (tmp / "a b.txt").string()}});
  EXPECT_TRUE(answer.ok);
  // A drive-letter path is written file:///C:/... with forward slashes.
  const std::string file_url = (tmp.path().has_root_name() ? "file:///" : "file://") + tmp.path().generic_string();
  EXPECT_THAT(opener.opened,
              ::testing::ElementsAre("folder " + tmp.path().string(), "url " + file_url + "/a%20b.txt"));
}

// A path from the page with a NUL in it: every file call would stop at the
// NUL and reach the folder before it (here one that exists and is usable),
// so each command refuses it as a folder it cannot use.
TEST_F(MediaCommands, APathWithANulIsAFolderNoCommandCanUse) {
  write_file(tmp / "card" / "DCIM" / "100" / "IMG.JPG", "jpeg");
  const std::string card = (tmp / "card").string();
  const std::string cut = card + std::string(1, '\0') + "x";
  // The text the file layer gives for an invalid argument, in the form commands append after their
  // prefixes.
  const std::string invalid = orv::file_ops::os_error_text(std::make_error_code(std::errc::invalid_argument));

  auto answer = invoke(shell, "get_available_disk_space", {{"path", cut}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Disk alanı okunamadı: " + invalid);
  answer = invoke(shell, "open_folder_in_finder", {{"path", cut}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Dosya yöneticisi açılamadı: " + invalid);
  EXPECT_TRUE(opener.opened.empty());
  // The scan commands treat the cut path as unusable and answer empty lists instead of an error.
  answer = invoke(shell, "detect_media_roots", {{"volumePath", cut}});
  EXPECT_EQ(answer.value, Json::array());
  answer = invoke(shell, "list_media_files", {{"rootPath", cut + "/DCIM"}});
  EXPECT_EQ(answer.value, Json::array());

  // A base folder that would be cut to `cut`; a source that would be cut to a real file.
  std::vector<orv::file_ops::MediaFile> files{card_file(tmp / "card" / "A.MP4", 100, 1),
                                              card_file(tmp / "card" / "B.MP4", 100, 2)};
  // The second source path continues past a NUL; cut at the NUL, it would name the real B.MP4.
  files[1].path += std::string(1, '\0') + ".MP4";
  answer = invoke(shell, "copy_assignments",
                  copy_args(files, {assignment(0, 0, (tmp / "cut").string() + std::string(1, '\0') + "x"),
                                    assignment(1, 1)},
                            /*keep=*/false));
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value[0]["success"], false);
  // Creating the base folder that contains a NUL fails with the invalid-argument text, and the cut
  // folder is not made either.
  EXPECT_EQ(answer.value[0]["errors"], Json::array({"Klasör oluşturulamadı: " + invalid}));
  EXPECT_EQ(answer.value[1]["success"], false);
  EXPECT_EQ(answer.value[1]["failed_files"], 1);
  EXPECT_TRUE(std::filesystem::exists(tmp / "card" / "B.MP4"));  // never moved away
  EXPECT_FALSE(std::filesystem::exists(tmp / "cut"));
}

}  // namespace
