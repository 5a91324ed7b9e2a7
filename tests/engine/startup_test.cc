// The pieces of start-up that need no running program: the application
// name, the command line and hidden mode.
#include "engine/startup.h"

#include <gtest/gtest.h>

#include "core/ini_table.h"
#include "engine/game_start.h"

namespace engine {
namespace {

TEST(StartupTest, ApplicationName) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/games/x/launcher.x86_64", "launcher"},
      {"/games/x/Launcher.EXE", "launcher"},
      {"/games/x/launcher_new.x86_64", "launcher_new"},
      {"/games/x/my.launcher.x86_64", "my.launcher"},  // only the last extension goes
      {"/games/x/launcher", ""},                       // no extension: no name
      {"/games/x/LAUNCHER", ""},
      {"/games/x.y/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplicationName(c.path), c.name) << c.path;
}

TEST(StartupTest, CommandLineAndHiddenMode) {
  const char* argv[] = {"launcher.x86_64", "web", "1234"};
  EXPECT_EQ(JoinCommandLine(3, argv), "web 1234");
  EXPECT_EQ(JoinCommandLine(1, argv), "");
  EXPECT_TRUE(IsHiddenModeText("web 1234"));
  EXPECT_TRUE(IsHiddenModeText("web "));
  EXPECT_FALSE(IsHiddenModeText("Web 1234"));
  EXPECT_FALSE(IsHiddenModeText("web"));
  EXPECT_FALSE(IsHiddenModeText("webx1234"));
  // "a||b" is two tokens: the normal mode with the pass-through text "a".
  EXPECT_EQ(core::SplitList("a||b", '|'), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(GameCommandLine("launcher", ""), "launcher");
  EXPECT_EQ(GameCommandLine("launcher", "web 77"), "launcher|web 77");
}

}  // namespace
}  // namespace engine
