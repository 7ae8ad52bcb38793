#include <gtest/gtest.h>

#include "deep_link_inbox/deep_link_inbox.hpp"
#include "shell/deep_links.hpp"
#include "platform/fake/fake_shell.hpp"

namespace {

using orv::Json;
using orv::platform::FakeShell;
using Args = std::vector<std::string>;

std::unique_ptr<orv::platform::DeepLinkService> service_for(FakeShell& shell, const Args& arguments) {
  return orv::platform::make_deep_link_service(shell, {"mirvane"}, arguments,
                                               orv::deep_link_inbox::whatwg_link_parser());
}

TEST(DeepLinkArguments, OnlyASingleUrlOfTheSchemeCounts) {
  struct Case {
    Args arguments;
    std::vector<std::string> current;
  };
  const Case cases[] = {
      {{"/opt/orvesta", "mirvane://open/dashboard/tasks/42"}, {"mirvane://open/dashboard/tasks/42"}},
      {{"/opt/orvesta", "MIRVANE:dashboard/tasks/42"}, {"mirvane:dashboard/tasks/42"}},  // standard text form
      {{"/opt/orvesta"}, {}},
      {{}, {}},
      {{"/opt/orvesta", "mirvane://open/a", "--extra"}, {}},
      {{"/opt/orvesta", "https://example.test/a"}, {}},
      {{"/opt/orvesta", "not a url"}, {}},
      {{"/opt/orvesta", "mirvanex://open/a"}, {}},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    auto service = service_for(shell, c.arguments);
    auto current = service->current();
    ASSERT_TRUE(current);
    EXPECT_EQ(*current, c.current) << (c.arguments.size() > 1 ? c.arguments[1] : "");
  }
}

TEST(DeepLinkSecondLaunch, MatchReplacesCurrentAndEmitsOneElementArray) {
  FakeShell shell;
  auto service = service_for(shell, {"/opt/orvesta", "mirvane://open/first"});
  service->handle_second_launch({"/opt/orvesta", "mirvane://open/second"});
  EXPECT_EQ(*service->current(), (std::vector<std::string>{"mirvane://open/second"}));
  auto emits = shell.emits_named("deep-link://new-url");
  ASSERT_EQ(emits.size(), 1u);
  EXPECT_EQ(emits[0].payload, Json::array({"mirvane://open/second"}));
}

TEST(DeepLinkSecondLaunch, NoMatchLeavesCurrentAndEmitsNothing) {
  FakeShell shell;
  auto service = service_for(shell, {"/opt/orvesta", "mirvane://open/first"});
  for (const Args& arguments : std::vector<Args>{{"/opt/orvesta"},
                                                 {"/opt/orvesta", "mirvane://open/x", "mirvane://open/y"},
                                                 {"/opt/orvesta", "https://example.test"}})
    service->handle_second_launch(arguments);
  EXPECT_EQ(*service->current(), (std::vector<std::string>{"mirvane://open/first"}));
  EXPECT_TRUE(shell.emits().empty());
}

}  // namespace
