// Which app: links of the news page start a repair.
#include "engine/heal_in_window.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(HealInWindowTest, OnlyTheWordRepairInAnyCaseStartsARepair) {
  struct Case {
    const char* command;
    bool repair;
  };
  const Case cases[] = {
      {"repair", true},   {"REPAIR", true},   {"Repair", true},    {" repair", false},
      {"repair ", false}, {"repairs", false}, {"repai", false},    {"", false},
      {" ", false},       {"hello", false},   {"1@repair", false}, {"r\xc3\xa9pair", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsRepairCommand(c.command), c.repair) << '"' << c.command << '"';
  }
}

}  // namespace
}  // namespace engine
