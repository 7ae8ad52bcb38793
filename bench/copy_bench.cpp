// Copy-engine benchmark over a generated camera card, against cp -a, cp -a
// with sync, the careful manual way (cp -a, sync, dropped caches, xxhsum -H3
// of both trees) and rsync -a, with the re-runs over a complete destination
// against rsync -a and against a plain parallel read of the bytes the skip
// test reads, on the same data, with caches dropped before every run.
// bench/copy_cards runs it over every card on two loop disks.
//
// Run (as root, so the page cache can be dropped):
//   cmake --build build --target bench_copy && build/bench/bench_copy
// Environment:
//   ORV_BENCH_DIR    work folder (default /tmp); removed at the end
//   ORV_BENCH_CARD   the card: clips (default), photos or small (see
//                    CARD_SPECS)
//   ORV_BENCH_SCALE  the card's size against its full 2 GiB (or 20,000
//                    files), e.g. 0.1 for a quick run (default 1)
//   ORV_BENCH_LOOP   when set, card and destination each on an ext4 image of
//                    their own on a loop device, as two disks would be
//   ORV_BENCH_ONLY   when set, only the runs whose name contains one of its
//                    '|'-separated texts (for profiling one of them)
//   ORV_BENCH_REPEAT runs of each row (default 1); the table shows the
//                    median with the fastest and slowest run, and the
//                    machine's load average when the row started
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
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

// The cards photographers bring, each about 2 GiB times `scale`.
enum class CardKind { Clips, Photos, SmallFiles };

struct CardSpec {
  CardKind kind;
  const char* name;
  const char* description;
};

constexpr CardSpec CARD_SPECS[] = {
    {CardKind::Clips, "clips", "video clips of 200-400 MiB, each with its XML and THM sidecars"},
    {CardKind::Photos, "photos", "RAW+JPEG pairs (RAW 20-40 MiB, JPEG 5-12 MiB), each with its XMP sidecar"},
    {CardKind::SmallFiles, "small", "20,000 photos of 4-200 KiB named IMG_nnnn, 9,999 to a folder"},
};

constexpr uint64_t KiB = 1024, MiB = 1024 * 1024;
constexpr uint64_t CARD_BYTES = 2048 * MiB;
constexpr uint64_t SMALL_CARD_FILES = 20000;
// As many threads as the copy engine gives its skip tests.
constexpr unsigned COPY_THREADS = 64;

uint64_t between(std::mt19937_64& generator, uint64_t low, uint64_t high) {
  return low + generator() % (high - low + 1);
}

// Clips as a video camera leaves them: C0001.MP4 with C0001M01.XML (its
// metadata) and C0001.THM (its thumbnail) in the same folder.
uint64_t generate_clips(const fs::path& card, double scale) {
  const fs::path folder = card / "PRIVATE" / "M4ROOT" / "CLIP";
  fs::create_directories(folder);
  std::mt19937_64 generator(11);
  const auto target = static_cast<uint64_t>(static_cast<double>(CARD_BYTES) * scale);
  uint64_t bytes = 0;
  for (uint32_t i = 1; bytes < target; ++i) {
    uint64_t size = std::min(between(generator, 200 * MiB, 400 * MiB), std::max(target - bytes, MiB));
    write_random(folder / fmt::format("C{:04}.MP4", i), size, 100 + i);
    write_random(folder / fmt::format("C{:04}M01.XML", i), between(generator, 2 * KiB, 4 * KiB), 200 + i);
    write_random(folder / fmt::format("C{:04}.THM", i), between(generator, 8 * KiB, 24 * KiB), 300 + i);
    bytes += size;
  }
  return bytes;
}

// A stills card: DSC_0001.NEF and DSC_0001.JPG, shot together, with the
// DSC_0001.XMP an editing program wrote beside them.
uint64_t generate_photos(const fs::path& card, double scale) {
  const fs::path folder = card / "DCIM" / "100NCZ_8";
  fs::create_directories(folder);
  std::mt19937_64 generator(13);
  const auto target = static_cast<uint64_t>(static_cast<double>(CARD_BYTES) * scale);
  uint64_t bytes = 0;
  for (uint32_t i = 1; bytes < target; ++i) {
    uint64_t raw = between(generator, 20 * MiB, 40 * MiB);
    uint64_t jpeg = between(generator, 5 * MiB, 12 * MiB);
    write_random(folder / fmt::format("DSC_{:04}.NEF", i), raw, 1000 + 2 * i);
    write_random(folder / fmt::format("DSC_{:04}.JPG", i), jpeg, 1001 + 2 * i);
    write_random(folder / fmt::format("DSC_{:04}.XMP", i), between(generator, 6 * KiB, 16 * KiB), 5000 + i);
    bytes += raw + jpeg;
  }
  return bytes;
}

// Many small photos, sizes spread evenly from 4 to 200 KiB, numbered as a
// camera numbers them: IMG_0001 to IMG_9999 in 100CANON, then from IMG_0001
// again in 101CANON.
uint64_t generate_small_files(const fs::path& card, double scale) {
  std::mt19937_64 generator(7);
  const auto count = std::max<uint64_t>(1, static_cast<uint64_t>(static_cast<double>(SMALL_CARD_FILES) * scale));
  std::vector<char> bytes(200 * KiB);
  uint64_t total = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const fs::path folder = card / "DCIM" / fmt::format("{}CANON", 100 + i / 9999);
    if (i % 9999 == 0) fs::create_directories(folder);
    size_t size = between(generator, 4 * KiB, 200 * KiB);
    for (size_t b = 0; b < size; b += 8) {
      uint64_t word = generator();
      std::memcpy(bytes.data() + b, &word, std::min<size_t>(8, size - b));
    }
    std::ofstream(folder / fmt::format("IMG_{:04}.JPG", i % 9999 + 1), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(size));
    total += size;
  }
  return total;
}

uint64_t generate(CardKind kind, const fs::path& card, double scale) {
  switch (kind) {
    case CardKind::Clips: return generate_clips(card, scale);
    case CardKind::Photos: return generate_photos(card, scale);
    case CardKind::SmallFiles: return generate_small_files(card, scale);
  }
  return 0;
}

// Every regular file under `root`.
std::vector<fs::path> regular_files(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) found.push_back(entry.path());
  return found;
}

// The floor of a re-run: exactly the bytes the skip test reads, with nothing
// else around them. For each file, its length, then 64 KiB at its start and
// 64 KiB at its end (the whole file when it is shorter than both), on as many
// threads as the copy engine uses.
void read_edges_in_parallel(const std::vector<fs::path>& files, unsigned threads) {
  constexpr size_t edge = 64 * KiB;
  std::atomic<size_t> next{0};
  std::atomic<size_t> failures{0};
  auto serve = [&] {
    std::vector<char> buffer(2 * edge);
    for (size_t i; (i = next.fetch_add(1)) < files.size();) {
      int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
      struct stat facts{};
      if (fd < 0 || ::fstat(fd, &facts) != 0) {
        ++failures;
        if (fd >= 0) ::close(fd);
        continue;
      }
      const auto length = static_cast<uint64_t>(facts.st_size);
      bool ok = true;
      if (length <= 2 * edge) {
        ok = ::pread(fd, buffer.data(), length, 0) == static_cast<ssize_t>(length);
      } else {
        ok = ::pread(fd, buffer.data(), edge, 0) == static_cast<ssize_t>(edge) &&
             ::pread(fd, buffer.data() + edge, edge, static_cast<off_t>(length - edge)) == static_cast<ssize_t>(edge);
      }
      if (!ok) ++failures;
      ::close(fd);
    }
  };
  {
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(serve);
  }
  if (failures) std::fprintf(stderr, "the edge reads failed on %zu files\n", failures.load());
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
  const char* card_env = std::getenv("ORV_BENCH_CARD");
  const char* scale_env = std::getenv("ORV_BENCH_SCALE");
  const bool loop = std::getenv("ORV_BENCH_LOOP") != nullptr;
  const std::string card_name = card_env ? card_env : "clips";
  const CardSpec* spec = nullptr;
  for (const CardSpec& candidate : CARD_SPECS)
    if (card_name == candidate.name) spec = &candidate;
  if (!spec) {
    std::fprintf(stderr, "ORV_BENCH_CARD must be clips, photos or small\n");
    return 1;
  }
  const double scale = scale_env ? std::strtod(scale_env, nullptr) : 1.0;
  if (!(scale > 0 && scale <= 4)) {
    std::fprintf(stderr, "ORV_BENCH_SCALE must be above 0 and at most 4\n");
    return 1;
  }
  fs::path work = fs::path(dir_env ? dir_env : "/tmp") / fmt::format("orv-copy-bench-{}", ::getpid());
  fs::create_directories(work);

  std::unique_ptr<LoopDisk> card_disk, dest_disk;
  fs::path card_root = work, dest_root = work;
  if (loop) {
    // The card disk holds the pristine card and the working copy; room for
    // the small files' inodes and blocks as well.
    const auto card_mib = static_cast<uint64_t>(static_cast<double>(CARD_BYTES / MiB) * scale);
    const uint64_t disk_mib = card_mib * 5 / 2 + 512;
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

  std::printf("generating the %s card (%s) at scale %g in %s ...\n", spec->name, spec->description, scale,
              card_root.c_str());
  const uint64_t bytes = generate(spec->kind, pristine, scale);
  ::sync();
  auto files = list_media_files(pristine.string(), orv::platform::native_file_io());
  const size_t all_files = regular_files(pristine).size();
  std::printf("%zu media files, %zu files with the sidecars, %.1f MB of media%s\n", files.size(), all_files,
              bytes / 1e6, loop ? ", card and destination on two loop-mounted ext4 disks" : "");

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
  // '|'-separated texts; a row runs when its name holds one of them.
  std::vector<std::string> only;
  for (std::string_view rest = only_env ? only_env : ""; !rest.empty();) {
    size_t bar = rest.find('|');
    if (bar != 0) only.emplace_back(rest.substr(0, bar));
    rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
  }
  auto selected = [&](const std::string& name) {
    return only.empty() ||
           std::any_of(only.begin(), only.end(), [&](const std::string& text) { return name.find(text) != std::string::npos; });
  };
  // A re-run needs the run before it to have filled the destination; when that
  // run was filtered out, `fill` does it untimed.
  bool last_ran = false;
  auto add = [&](const std::string& name, const std::function<void()>& prepare, const std::function<void()>& body,
                 const std::function<void()>& fill = nullptr) {
    const bool previous_ran = last_ran;
    last_ran = selected(name);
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
  // The card's and the copy's files, listed before the caches are dropped, so
  // the floor's time is its reads alone; taken in name order, a card file
  // beside a copy, so both disks work at once as they do in a re-run.
  std::vector<fs::path> both_trees;
  add("floor: parallel reads of the skip test's bytes", [&] {
    auto originals = regular_files(card), copies = regular_files(dest);
    std::sort(originals.begin(), originals.end());
    std::sort(copies.begin(), copies.end());
    both_trees.clear();
    for (size_t i = 0; i < std::max(originals.size(), copies.size()); ++i) {
      if (i < originals.size()) both_trees.push_back(originals[i]);
      if (i < copies.size()) both_trees.push_back(copies[i]);
    }
  }, [&] { read_edges_in_parallel(both_trees, COPY_THREADS); }, filled_by(ours(true, true)));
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
  const double cp_sync = wall("cp -a; sync");
  const double rsync_rerun = wall("rsync -a re-run over complete destination");
  const double floor = wall("floor: parallel reads of the skip test's bytes");
  std::printf("\ntargets (rows missing from this run are left out)\n");
  auto target = [&](const char* what, double ours_wall, double peer_wall, double at_most) {
    if (ours_wall > 0 && peer_wall > 0) {
      if (at_most > 0)
        std::printf("  %-48s %6.2f (target at most %g)\n", what, ours_wall / peer_wall, at_most);
      else
        std::printf("  %-48s %6.2f\n", what, ours_wall / peer_wall);
    }
  };
  // Every copy of ours reads its destination back; source verification reads
  // the card a second time, which the manual way does not.
  target("verified copy / cp -a; sync", wall("ours: copy, verify off"), cp_sync, 1.5);
  target("verified copy / careful manual way", wall("ours: copy, verify off"), manual, 0);
  target("verified copy, source read twice / cp -a; sync", wall("ours: copy, verify on"), cp_sync, 0);
  target("re-run / floor of the skip test's reads", wall("ours: re-run over complete destination"), floor, 1.3);
  target("re-run / rsync -a re-run", wall("ours: re-run over complete destination"), rsync_rerun, 0);
  target("listing + re-run / rsync -a re-run", wall("ours: listing + re-run over complete destination"), rsync_rerun,
         0);

  fs::remove_all(card);
  fs::remove_all(dest);
  fs::remove_all(pristine);
  card_disk.reset();
  dest_disk.reset();
  fs::remove_all(work);
  return 0;
}
