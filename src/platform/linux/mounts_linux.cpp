/*
 * Reads the mount table from /proc/self/mountinfo into Mount records, and asks libblkid for a
 * single superblock value of a device. Each mountinfo line is split into its fixed leading fields,
 * any optional fields up to the "-" separator are skipped, and the filesystem type and source
 * follow; octal escapes are then undone in the root, mount point and source.
 */
#include "platform/linux/mounts_linux.hpp"

#include <blkid.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <type_traits>

namespace orv::platform {

namespace {

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string unescape_octal(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs three octal digits after the backslash; a lone backslash or fewer digits is
    // copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size() &&
        std::all_of(text.begin() + static_cast<long>(i) + 1, text.begin() + static_cast<long>(i) + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      // "\040" gives 0*64 + 4*8 + 0 = 32, a space.
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Lets unique_ptr free a libblkid probe on every return path.
struct ProbeFree {
  void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};

}  // namespace

std::vector<Mount> read_mounts() {
  std::vector<Mount> mounts;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point, options, field;
    // A line with fewer than six leading fields is skipped.
    if (!(fields >> id >> parent >> device >> root >> mount_point >> options)) continue;
    // Skips the optional fields, of which there may be none, up to the "-" separator.
    while (fields >> field && field != "-") {
    }
    Mount mount;
    if (!(fields >> mount.fstype >> mount.source)) continue;
    // "8:1" gives major 8 and minor 1; a device field not of that form drops the line.
    if (std::sscanf(device.c_str(), "%u:%u", &mount.major, &mount.minor) != 2) continue;
    mount.root = unescape_octal(root);
    mount.mount_point = unescape_octal(mount_point);
    mount.source = unescape_octal(mount.source);
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

std::optional<std::string> probe_superblock(const std::filesystem::path& device, const char* name) {
  std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeFree> probe(blkid_new_probe_from_filename(device.c_str()));
  if (!probe) return std::nullopt;
  blkid_probe_enable_superblocks(probe.get(), 1);
  blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
  // A nonzero result covers both no filesystem found and an ambiguous probe; neither gives a
  // value.
  if (blkid_do_safeprobe(probe.get()) != 0) return std::nullopt;
  const char* value = nullptr;
  size_t length = 0;
  if (blkid_probe_lookup_value(probe.get(), name, &value, &length) != 0 || !value) return std::nullopt;
  // strnlen stops at the first NUL within the reported length, so a terminator counted in that
  // length is not kept.
  std::string text(value, strnlen(value, length));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace orv::platform
