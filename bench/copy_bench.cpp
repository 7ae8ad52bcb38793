// Copy-engine benchmark over a generated camera card, against cp -a, the
// careful manual way (cp -a, sync, dropped caches, xxhsum -H3 of both trees)
// and rsync -a, on the same data, with caches dropped before every run.
//
// Run (as root, so the page cache can be dropped):
//   cmake --build build --target bench_copy && build/bench/bench_copy
// Environment: ORV_BENCH_DIR (work folder, default /tmp), ORV_BENCH_MB (card
// size in MiB, default 2048). The work folder is removed at the end.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "file_ops/copy_flags.hpp"
#include "file_ops/copy_worker.hpp"
#include "file_ops/media_scan.hpp"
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

struct Measure {
  double wall = 0;
  double cpu = 0;
};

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

}  // namespace

int main() {
  const char* dir_env = std::getenv("ORV_BENCH_DIR");
  const char* mib_env = std::getenv("ORV_BENCH_MB");
  fs::path work = fs::path(dir_env ? dir_env : "/tmp") / fmt::format("orv-copy-bench-{}", ::getpid());
  uint64_t mib = mib_env ? std::strtoull(mib_env, nullptr, 10) : 2048;
  fs::path pristine = work / "pristine";
  fs::path card = work / "card";
  fs::path dest = work / "dest";

  std::printf("generating a %llu MiB card in %s ...\n", static_cast<unsigned long long>(mib), work.c_str());
  uint64_t bytes = generate_card(pristine, mib);
  auto files = list_media_files(pristine.string(), orv::platform::native_file_io());
  std::printf("%zu media files, %.1f MB\n", files.size(), bytes / 1e6);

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
  auto ours = [&](bool keep, bool verify) {
    return [&, keep, verify] {
      COPY_CANCELLED = false;
      auto results = copy_worker(card_files(), {assignment}, keep, verify, shell);
      shell.clear_emits();
      if (!results[0].success) std::fprintf(stderr, "copy failed: %s\n", results[0].errors.front().c_str());
    };
  };
  auto no_prepare = [] {};

  struct Row {
    std::string name;
    Measure m;
  };
  std::vector<Row> rows;
  rows.push_back({"ours: copy, verify off", measure(fresh_card, ours(true, false))});
  rows.push_back({"ours: copy, verify on", measure(fresh_card, ours(true, true))});
  rows.push_back({"ours: re-run over complete destination", measure(no_prepare, ours(true, true))});
  rows.push_back({"ours: move, verify on (copy + verify + delete)", measure(fresh_card, ours(false, true))});
  rows.push_back({"ours: move, verify off (same volume: rename)", measure(fresh_card, ours(false, false))});
  rows.push_back({"cp -a", measure(fresh_card, [&] { run(fmt::format("cp -a {} {}", quoted(card), quoted(dest))); })});
  rows.push_back({"cp -a; sync; drop caches; xxhsum -H3 both trees", measure(fresh_card, [&] {
                    run(fmt::format("cp -a {} {}", quoted(card), quoted(dest)));
                    drop_caches();
                    for (const fs::path& tree : {card, dest})
                      run(fmt::format("find {} -type f -print0 | xargs -0 xxhsum -H3 > /dev/null", quoted(tree)));
                  })});
  rows.push_back({"rsync -a", measure(fresh_card, [&] { run(fmt::format("rsync -a {}/ {}/", quoted(card), quoted(dest))); })});
  rows.push_back({"rsync -a re-run over complete destination",
                  measure(no_prepare, [&] { run(fmt::format("rsync -a {}/ {}/", quoted(card), quoted(dest))); })});

  const Measure reference = rows[0].m;
  std::printf("\n%-50s %9s %9s %9s %12s\n", "run", "wall s", "MB/s", "CPU s", "wall / ours");
  for (const Row& row : rows)
    std::printf("%-50s %9.2f %9.1f %9.2f %12.2f\n", row.name.c_str(), row.m.wall, bytes / 1e6 / row.m.wall,
                row.m.cpu, row.m.wall / reference.wall);
  std::printf("\nratios are against \"ours: copy, verify off\"; page cache %s before every run\n",
              caches_dropped_ok ? "dropped" : "NOT dropped (writing /proc/sys/vm/drop_caches was refused)");
  fs::remove_all(work);
  return 0;
}
