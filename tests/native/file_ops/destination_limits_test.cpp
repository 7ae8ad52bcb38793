/*
 * Table-driven test of destination_limits and destination_refusal. Each case gives a file system
 * type, a file name and a size, looks up that type's limits, and checks either the exact refusal
 * text or that nothing is refused. Types with no limits (ext4, ntfs and the empty string) refuse
 * nothing, so a name with ':' or '?' or a size over 4 GiB passes there.
 */
#include <gtest/gtest.h>

#include "file_ops/destination_limits.hpp"

namespace {

using namespace orv::file_ops;

struct LimitCase {
  const char* type;
  const char* name;
  uint64_t size;
  // When set, this is the exact text destination_refusal must return, which also requires the type
  // to have known limits.
  const char* refusal;  // nullptr: the file is taken
};

class DestinationLimitsTable : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DestinationLimitsTable, RefusesOnlyWhatTheFilesystemCannotHold) {
  const LimitCase& c = GetParam();
  auto limits = destination_limits(c.type);
  // A type with no known limits yields no limits, so nothing is refused for it, whatever the name
  // or size.
  std::optional<std::string> refusal = limits ? destination_refusal(*limits, c.name, c.size) : std::nullopt;
  if (c.refusal)
    EXPECT_EQ(refusal, std::optional<std::string>(c.refusal)) << c.type << " " << c.name;
  else
    EXPECT_EQ(refusal, std::nullopt) << c.type << " " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DestinationLimitsTable,
    ::testing::Values(
        LimitCase{"vfat", "C0001.MP4", 0xFFFFFFFFull, nullptr},  // 4 GiB - 1 fits
        LimitCase{"fat32", "C0001.MP4", 0x100000000ull,
                  "Dosya hedef dosya sistemi için çok büyük (C0001.MP4): 4294967296 bayt, FAT en fazla 4294967295 "
                  "bayt alır"},
        LimitCase{"exfat", "C0001.MP4", 0x100000000ull, nullptr},
        LimitCase{"exfat", "a<b>\"c\"|d*.mp4", 10,
                  "Dosya adı hedef dosya sisteminde kullanılamaz (a<b>\"c\"|d*.mp4): exFAT adlarda şu karakterleri "
                  "kabul etmiyor: \"<\", \">\", \"\"\", \"|\", \"*\""},
        LimitCase{"msdos", "tab\there.jpg", 10,
                  "Dosya adı hedef dosya sisteminde kullanılamaz (tab\there.jpg): FAT adlarda şu karakterleri kabul "
                  "etmiyor: U+0009"},
        LimitCase{"exfat", "Çekim ğüşöı #1 (2).MP4", 10, nullptr},
        LimitCase{"ext4", "A:B?.MP4", 0x100000000ull, nullptr}, LimitCase{"ntfs", "A:B.MP4", 10, nullptr},
        LimitCase{"", "A:B.MP4", 0x100000000ull, nullptr}));

}  // namespace
