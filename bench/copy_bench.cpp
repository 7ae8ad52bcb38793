// Copy-engine benchmark over a generated camera card, against cp -a, cp -a
// with sync, the careful manual way (cp -a, sync, dropped caches, xxhsum -H3
// of both trees) and rsync -a, with the re-runs over a complete destination,
// on the same data, with caches dropped before every run.
//
// Run (as root, so the page cache can be dropped):
//   cmake --build build --target bench_copy && build/bench/bench_copy
// Environment:
//   ORV_BENCH_DIR    work folder (default /tmp); removed at the end
//   ORV_BENCH_MB     size in MiB of the large-file card (default 2048)
//   ORV_BENCH_FILES  when set, a card of that many small files instead
//                    (four camera folders, 1-12 KiB each, a few sidecars;
//                    the photos named IMG_1000.JPG onwards)
//   ORV_BENCH_LOOP   when set, card and destination each on an ext4 image of
//                    their own on a loop device, as two disks would be
//   ORV_BENCH_ONLY   when set, only the runs whose name contains this text
//                    (for profiling one of them)
//   ORV_BENCH_REPEAT runs of each row (default 1); the table shows the
//                    median with the fastest and slowest run, and the
//                    machine's load average when the row started
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "file_ops/copy_flags.hpp"
#include "file_ops/copy_worker.hpp"
#include "file_ops/media_scan.hpp"
#include "app/dispatcher.hpp"
#include "shell/bridge.hpp"
#include "platform/fake/fake_shell.hpp"

namespace fs = std::filesystem;
using namespace orv::file_ops;

namespace {

bool caches_dropped_ok = true;

void drop_caches() {
  ::sync();
  std::ofstream out("/proc/sys/vm/drop_caches");
  out << "3\n";
  out.flush();
  if (!out) caches_dropped_ok = false;
}

void write_random(const fs::path& path, size_t size, uint32_t seed) {
  std::mt19937_64 generator(seed);
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  std::ofstream out(path, std::ios::binary);
  for (size_t written = 0; written < size;) {
    for (auto& word : block) word = generator();
    size_t n = std::min(size - written, block.size() * sizeof(uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    written += n;
  }
}

// 70 % of the card in 6 MiB photos, 30 % in a few large clips with sidecars.
uint64_t generate_card(const fs::path& card, uint64_t total_mib) {
  const uint64_t MiB = 1 << 20;
  fs::create_directories(card / "DCIM" / "100MSDCF");
  fs::create_directories(card / "PRIVATE" / "M4ROOT" / "CLIP");
  uint64_t bytes = 0;
  uint64_t photo_bytes = total_mib * MiB * 7 / 10;
  for (uint32_t i = 1; bytes < photo_bytes; ++i) {
    size_t size = 6 * MiB + i * 4099 % 65536;
    write_random(card / "DCIM" / "100MSDCF" / fmt::format("DSC{:05}.ARW", i), size, i);
    bytes += size;
  }
  const int clips = 4;
  uint64_t clip_size = (total_mib * MiB - bytes) / clips;
  for (int i = 1; i <= clips; ++i) {
    fs::path clip = card / "PRIVATE" / "M4ROOT" / "CLIP" / fmt::format("C{:04}.MP4", i);
    write_random(clip, clip_size, 1000 + i);
    write_random(clip.parent_path() / fmt::format("C{:04}M01.XML", i), 4096, 2000 + i);
    bytes += clip_size;
  }
  return bytes;
}

// A card of many small files in four camera folders: photos, clips with
// sidecars, audio.
uint64_t generate_small_files(const fs::path& card, uint64_t count) {
  const fs::path folders[] = {card / "DCIM" / "100MSDCF", card / "DCIM" / "101MSDCF",
                              card / "PRIVATE" / "M4ROOT" / "CLIP", card / "AUDIO"};
  for (const fs::path& folder : folders) fs::create_directories(folder);
  std::mt19937_64 generator(7);
  std::vector<char> bytes(12 * 1024);
  uint64_t total = 0;
  for (uint64_t i = 0; i < count; ++i) {
    size_t which = i % 4;
    size_t size = 1024 + generator() % (11 * 1024);
    for (auto& b : bytes) b = static_cast<char>(generator());
    // Photos named as a camera numbers them past 999 (IMG_1000 to IMG_9999),
    // one number per folder.
    std::string name = which == 2   ? fmt::format("C{:05}.MP4", i)
                       : which == 3 ? fmt::format("A{:05}.WAV", i)
                                    : fmt::format("IMG_{:04}.JPG", i / 4 % 9000 + 1000);
    std::ofstream(folders[which] / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    total += size;
    // Every clip has its metadata file.
    if (which == 2) std::ofstream(folders[which] / fmt::format("C{:05}M01.XML", i)) << "<clip id=\"" << i << "\"/>\n";
  }
  return total;
}

struct Measure {
  double wall = 0;
  double cpu = 0;
};

// The one-minute load average, as uptime shows it.
double load_average() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

double cpu_seconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    total += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  }
  return total;
}

Measure measure(const std::function<void()>& prepare, const std::function<void()>& body) {
  prepare();
  drop_caches();
  double cpu_before = cpu_seconds();
  auto start = std::chrono::steady_clock::now();
  body();
  Measure m;
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cpu = cpu_seconds() - cpu_before;
  return m;
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "command failed: %s\n", command.c_str());
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// An ext4 image of its own on a loop device, mounted at `mount_point`.
struct LoopDisk {
  fs::path image, mount_point;
  std::string device;
  bool ok = false;
  LoopDisk(const fs::path& image_path, const fs::path& mount_path, uint64_t mib)
      : image(image_path), mount_point(mount_path) {
    fs::create_directories(mount_point);
    run(fmt::format("truncate -s {}M {} && mkfs.ext4 -q -F {}", mib, quoted(image), quoted(image)));
    device = output_of(fmt::format("losetup -f --show {}", quoted(image)));
    ok = !device.empty() && std::system(fmt::format("mount {} {}", device, quoted(mount_point)).c_str()) == 0;
  }
  ~LoopDisk() {
    if (ok) run(fmt::format("umount {}", quoted(mount_point)));
    if (!device.empty()) run(fmt::format("losetup -d {}", device));
    fs::remove(image);
  }
};

// One call of the page as the native side serves it: the bridge reads the
// request's text, the dispatcher runs the command, and its answer is written
// into the reply script. Gives the answer's JSON text, as the page gets it.
std::string page_call(orv::platform::Shell& shell, const std::string& request_text) {
  auto message = orv::platform::parse_bridge_message(request_text);
  if (!message) {
    std::fprintf(stderr, "the bridge refused a call: %s\n", message.error().c_str());
    return {};
  }
  std::promise<std::string> script;
  auto answered = script.get_future();
  const uint64_t id = message->id;
  orv::platform::InvokeRequest request{
      message->command, std::move(message->payload), "main",
      orv::platform::Responder([&script, id](bool ok, const orv::Json& value) {
        if (!ok) std::fprintf(stderr, "a call failed: %s\n", value.dump().c_str());
        script.set_value(orv::platform::bridge_reply_script(id, ok, value));
      })};
  if (!orv::invoke_handler(shell, request)) std::fprintf(stderr, "no such command: %s\n", message->command.c_str());
  // "...__resolve(<id>,true,<answer>);"
  std::string text = answered.get();
  const std::string head = fmt::format("__resolve({},true,", id);
  size_t from = text.find(head);
  if (from == std::string::npos || !text.ends_with(");")) return {};
  from += head.size();
  return text.substr(from, text.size() - 2 - from);
}

}  // namespace

int main() {
  const char* dir_env = std::getenv("ORV_BENCH_DIR");
  const char* mib_env = std::getenv("ORV_BENCH_MB");
  const char* files_env = std::getenv("ORV_BENCH_FILES");
  const bool loop = std::getenv("ORV_BENCH_LOOP") != nullptr;
  fs::path work = fs::path(dir_env ? dir_env : "/tmp") / fmt::format("orv-copy-bench-{}", ::getpid());
  uint64_t mib = mib_env ? std::strtoull(mib_env, nullptr, 10) : 2048;
  uint64_t small_files = files_env ? std::strtoull(files_env, nullptr, 10) : 0;
  fs::create_directories(work);

  std::unique_ptr<LoopDisk> card_disk, dest_disk;
  fs::path card_root = work, dest_root = work;
  if (loop) {
    // Small files cost metadata: room for the inodes as well as the bytes.
    uint64_t disk_mib = (small_files ? small_files * 24 / 1024 : mib) * 3 + 256;
    card_disk = std::make_unique<LoopDisk>(work / "card.img", work / "card-disk", disk_mib);
    dest_disk = std::make_unique<LoopDisk>(work / "dest.img", work / "dest-disk", disk_mib);
    if (!card_disk->ok || !dest_disk->ok) {
      std::fprintf(stderr, "could not mount the loop disks\n");
      return 1;
    }
    card_root = card_disk->mount_point;
    dest_root = dest_disk->mount_point;
  }
  fs::path pristine = card_root / "pristine";
  fs::path card = card_root / "card";
  fs::path dest = dest_root / "dest";

  uint64_t bytes = 0;
  if (small_files) {
    std::printf("generating a card of %llu small files in %s ...\n", static_cast<unsigned long long>(small_files),
                card_root.c_str());
    bytes = generate_small_files(pristine, small_files);
  } else {
    std::printf("generating a %llu MiB card in %s ...\n", static_cast<unsigned long long>(mib), card_root.c_str());
    bytes = generate_card(pristine, mib);
  }
  auto files = list_media_files(pristine.string(), orv::platform::native_file_io());
  std::printf("%zu media files, %.1f MB%s\n", files.size(), bytes / 1e6,
              loop ? ", card and destination on two loop-mounted ext4 disks" : "");

  orv::platform::FakeShell shell;
  auto fresh_card = [&] {
    fs::remove_all(card);
    fs::remove_all(dest);
    run(fmt::format("cp -a {} {}", quoted(pristine), quoted(card)));
  };
  auto card_files = [&] {
    std::vector<MediaFile> listed = files;
    for (auto& f : listed) f.path = (card / fs::path(f.path).lexically_relative(pristine)).string();
    return listed;
  };
  CopyAssignment assignment{"Acme", "Bench", "250314", "CARD", dest.string(), 0, files.size() - 1};
  // When each copy-progress event left the engine, for the pace of the
  // events as the page would get them.
  std::vector<std::chrono::steady_clock::time_point> event_times;
  shell.listen("copy-progress", [&](orv::platform::Shell&, const std::string&) {
    event_times.push_back(std::chrono::steady_clock::now());
  });
  auto ours = [&](bool keep, bool verify) {
    return [&, keep, verify] {
      COPY_CANCELLED = false;
      event_times.clear();
      auto results = copy_worker(card_files(), {assignment}, keep, verify, shell);
      shell.clear_emits();
      if (!results[0].success) std::fprintf(stderr, "copy failed: %s\n", results[0].errors.front().c_str());
    };
  };
  // What the page does for a re-run, through the bridge and the dispatcher as
  // its calls go: list the card, ask for the destination's free space, then
  // send the listing back unchanged to copy what is missing. The page's own
  // JSON work (reading the answer, writing the next request) is left out:
  // the listing's text is passed back as it came.
  auto ours_listing_and_rerun = [&] {
    COPY_CANCELLED = false;
    event_times.clear();
    orv::Json listing_args{{"rootPath", card.string()}};
    std::string listed = page_call(
        shell, fmt::format(R"({{"key":"bench","id":1,"cmd":"list_media_files","args":{}}})", listing_args.dump()));
    orv::Json space_args{{"path", assignment.base_path}};
    page_call(shell, fmt::format(R"({{"key":"bench","id":2,"cmd":"get_available_disk_space","args":{}}})",
                                 space_args.dump()));
    orv::Json whole{{"task_id", "__custom"},
                    {"customer_name", assignment.customer_name},
                    {"task_title", assignment.task_title},
                    {"date_prefix", assignment.date_prefix},
                    {"sd_card_name", assignment.sd_card_name},
                    {"base_path", assignment.base_path},
                    {"start_index", 0},
                    {"end_index", files.size() - 1}};
    std::string answer = page_call(
        shell, fmt::format(R"({{"key":"bench","id":3,"cmd":"copy_assignments","args":{{"allFiles":{},)"
                           R"("assignments":[{}],"keepSource":true,"verifySource":true}}}})",
                           listed, whole.dump()));
    shell.clear_emits();
    if (answer.find(R"("success":true)") == std::string::npos)
      std::fprintf(stderr, "copy failed: %.300s\n", answer.c_str());
  };
  // The listing's share of that.
  auto ours_listing = [&] {
    if (list_media_files(card.string(), orv::platform::native_file_io()).size() != files.size())
      std::fprintf(stderr, "the listing missed files\n");
  };
  auto no_prepare = [] {};

  struct Row {
    std::string name;
    Measure m;  // the median run's
    double fastest = 0, slowest = 0;
    double load = 0;
    std::vector<double> event_gaps_ms;  // ours only, of the median run
  };
  const char* repeat_env = std::getenv("ORV_BENCH_REPEAT");
  const int repeat = std::max(1, repeat_env ? std::atoi(repeat_env) : 1);
  std::vector<Row> rows;
  const char* only_env = std::getenv("ORV_BENCH_ONLY");
  const std::string only = only_env ? only_env : "";
  // A re-run needs the run before it to have filled the destination; when that
  // run was filtered out, `fill` does it untimed.
  bool last_ran = false;
  auto add = [&](const std::string& name, const std::function<void()>& prepare, const std::function<void()>& body,
                 const std::function<void()>& fill = nullptr) {
    const bool previous_ran = last_ran;
    last_ran = only.empty() || name.find(only) != std::string::npos;
    if (!last_ran) return;
    if (fill && !previous_ran) fill();
    std::printf("%s ...\n", name.c_str());
    std::fflush(stdout);
    struct Run {
      Measure m;
      std::vector<double> gaps;
    };
    std::vector<Run> runs;
    const double load = load_average();
    for (int i = 0; i < repeat; ++i) {
      event_times.clear();
      Run one{measure(prepare, body), {}};
      for (size_t e = 1; e < event_times.size(); ++e)
        one.gaps.push_back(std::chrono::duration<double, std::milli>(event_times[e] - event_times[e - 1]).count());
      runs.push_back(std::move(one));
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.m.wall < b.m.wall; });
    Run& median = runs[runs.size() / 2];
    rows.push_back({name, median.m, runs.front().m.wall, runs.back().m.wall, load, std::move(median.gaps)});
  };
  auto cp_a = [&] { run(fmt::format("cp -a {} {}", quoted(card), quoted(dest))); };
  auto rsync_a = [&] { run(fmt::format("rsync -a {}/ {}/", quoted(card), quoted(dest))); };
  auto filled_by = [&](const std::function<void()>& copy) {
    return [&, copy] {
      fresh_card();
      copy();
    };
  };
  add("ours: copy, verify off", fresh_card, ours(true, false));
  add("ours: copy, verify on", fresh_card, ours(true, true));
  add("ours: re-run over complete destination", no_prepare, ours(true, true), filled_by(ours(true, true)));
  add("ours: listing + re-run over complete destination", no_prepare, ours_listing_and_rerun,
      filled_by(ours(true, true)));
  add("ours: listing alone, as before a re-run", no_prepare, ours_listing, filled_by(ours(true, true)));
  add("ours: move, verify on (copy + verify + delete)", fresh_card, ours(false, true));
  add(loop ? "ours: move, verify off (two disks: copy + delete)" : "ours: move, verify off (rename)", fresh_card,
      ours(false, false));
  add("cp -a", fresh_card, cp_a);
  add("cp -a; sync", fresh_card, [&] {
    cp_a();
    ::sync();
  });
  add("cp -a; sync; drop caches; xxhsum -H3 both trees", fresh_card, [&] {
    cp_a();
    drop_caches();
    for (const fs::path& tree : {card, dest})
      run(fmt::format("find {} -type f -print0 | xargs -0 xxhsum -H3 > /dev/null", quoted(tree)));
  });
  add("rsync -a", fresh_card, rsync_a);
  add("rsync -a re-run over complete destination", no_prepare, rsync_a, filled_by(rsync_a));
  if (rows.empty()) {
    std::fprintf(stderr, "no run matches ORV_BENCH_ONLY\n");
    return 1;
  }

  const Measure reference = rows[0].m;
  std::printf("\n%d run(s) of each row; wall and CPU of the median run\n", repeat);
  std::printf("%-50s %9s %15s %9s %9s %12s %6s\n", "run", "wall s", "fastest-slowest", "MB/s", "CPU s",
              "wall / ours", "load");
  for (const Row& row : rows)
    std::printf("%-50s %9.2f %7.2f-%-7.2f %9.1f %9.2f %12.2f %6.2f\n", row.name.c_str(), row.m.wall, row.fastest,
                row.slowest, bytes / 1e6 / row.m.wall, row.m.cpu, row.m.wall / reference.wall, row.load);
  std::printf("\ngaps between copy-progress events (ms)\n");
  for (Row& row : rows) {
    auto& gaps = row.event_gaps_ms;
    if (gaps.size() < 2) continue;
    std::sort(gaps.begin(), gaps.end());
    std::printf("  %-48s %6zu events  median %6.0f  95th %6.0f  max %6.0f\n", row.name.c_str(), gaps.size() + 1,
                gaps[gaps.size() / 2], gaps[gaps.size() * 95 / 100], gaps.back());
  }
  std::printf("\nratios are against \"%s\"; page cache %s before every run\n", rows[0].name.c_str(),
              caches_dropped_ok ? "dropped" : "NOT dropped (writing /proc/sys/vm/drop_caches was refused)");

  auto wall = [&](const std::string& name) {
    for (const Row& row : rows)
      if (row.name == name) return row.m.wall;
    return 0.0;
  };
  const double manual = wall("cp -a; sync; drop caches; xxhsum -H3 both trees");
  const double rsync_rerun = wall("rsync -a re-run over complete destination");
  const double limit = small_files ? 2.0 : 1.05;
  std::printf("\ntargets (rows missing from this run are left out)\n");
  auto target = [&](const char* what, double ours_wall, double peer_wall, double at_most) {
    if (ours_wall > 0 && peer_wall > 0)
      std::printf("  %-44s %6.2f (target at most %g)\n", what, ours_wall / peer_wall, at_most);
  };
  // Every copy of ours reads its destination back; source verification reads
  // the card a second time, which the manual way does not.
  target("verified copy / careful manual way", wall("ours: copy, verify off"), manual, limit);
  target("verified copy, source read twice / manual", wall("ours: copy, verify on"), manual, limit);
  target("re-run / rsync -a re-run", wall("ours: re-run over complete destination"), rsync_rerun, 2.0);
  target("listing + re-run / rsync -a re-run", wall("ours: listing + re-run over complete destination"), rsync_rerun,
         2.0);

  fs::remove_all(card);
  fs::remove_all(dest);
  fs::remove_all(pristine);
  card_disk.reset();
  dest_disk.reset();
  fs::remove_all(work);
  return 0;
}
