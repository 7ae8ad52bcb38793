#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "win32_test_support.hpp"

namespace {

struct Case {
  const wchar_t* kind;
  const char* name;
  DWORD exit_code;
};

// A helper process installs the handler, faults, and writes what its callback
// was given; the fault then ends the process as it would without the handler.
TEST(CrashHandler, FaultsAreReportedWithAStackBeforeTheProcessEnds) {
  const Case cases[] = {
      {L"null-write", "EXCEPTION_ACCESS_VIOLATION", static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)},
      {L"trap", "EXCEPTION_ILLEGAL_INSTRUCTION", static_cast<DWORD>(EXCEPTION_ILLEGAL_INSTRUCTION)},
      {L"abort", "SIGABRT", 3},
  };
  const auto folder = orv::test::fresh_folder("orv-crash");
  for (const auto& c : cases) {
    const auto report = folder / (std::wstring(c.kind) + L".txt");
    auto finished = orv::test::run_helper({L"crash", c.kind, report.wstring()});
    ASSERT_TRUE(finished.started);
    EXPECT_EQ(finished.exit_code, c.exit_code) << c.name;
    std::ifstream in(report);
    ASSERT_TRUE(in) << c.name << ": nothing was reported";
    std::string name, description, number, frames;
    std::getline(in, name);
    std::getline(in, description);
    std::getline(in, number);
    std::getline(in, frames);
    EXPECT_EQ(name, c.name);
    EXPECT_FALSE(description.empty()) << c.name;
    EXPECT_GT(std::atoi(frames.c_str()), 0) << c.name;
  }
  std::filesystem::remove_all(folder);
}

// Reads REPORT as the helper writes it: four lines a report.
std::vector<std::string> reported_names(const std::filesystem::path& report) {
  std::vector<std::string> names;
  std::ifstream in(report);
  std::string name, line;
  while (std::getline(in, name)) {
    names.push_back(name);
    for (int i = 0; i < 3 && std::getline(in, line); ++i) {
    }
  }
  return names;
}

// A fault that a handler of the faulting thread takes is no crash: nothing
// is reported, and the real crash that follows is reported as itself.
TEST(CrashHandler, OnlyFaultsThatNoHandlerTakesAreReported) {
  struct HandledCase {
    const wchar_t* kind;
    DWORD exit_code;
    std::vector<std::string> reports;
  };
  const HandledCase cases[] = {
      {L"handled", 0, {}},
      {L"handled-then-trap", static_cast<DWORD>(EXCEPTION_ILLEGAL_INSTRUCTION), {"EXCEPTION_ILLEGAL_INSTRUCTION"}},
  };
  const auto folder = orv::test::fresh_folder("orv-crash-handled");
  for (const auto& c : cases) {
    const auto report = folder / (std::wstring(c.kind) + L".txt");
    auto finished = orv::test::run_helper({L"crash", c.kind, report.wstring()});
    ASSERT_TRUE(finished.started);
    EXPECT_EQ(finished.exit_code, c.exit_code) << std::filesystem::path(c.kind).string();
    EXPECT_EQ(reported_names(report), c.reports) << std::filesystem::path(c.kind).string();
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
