// The window without a usable page module beside the program: missing, not
// a library at all, or of another interface version. The window shows
// without its page, says why once on standard error and in the trace, and
// updates and starts the game as ever.
#include <sys/stat.h>

#include "tests/integration/window_fixture.h"
#include "ui/qt/page_module.h"

namespace engine_testing {
namespace {

class WindowModuleTest : public WindowNewsTest {
 protected:
  // How often the launcher said why there is no page.
  int Explanations() {
    std::string out = ReadFileOrEmpty(dir_.Sub("out.log"));
    int count = 0;
    for (size_t at = out.find("launcher: the page module"); at != std::string::npos;
         at = out.find("launcher: the page module", at + 1)) {
      ++count;
    }
    return count;
  }

  bool PageFetched() {
    for (const std::string& entry : nginx_->AccessLog()) {
      if (entry.rfind("GET /news.html", 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(WindowModuleTest, WithoutTheModuleTheWindowUpdatesAndStartsTheGame) {
  std::string module = AddNewsPage();
  fs::rename(module, module + ".away");
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv());
  ASSERT_TRUE(WaitForTrace({"window", "painted"}));
  ASSERT_TRUE(WaitForTrace({"post", "UM_UPDATE_DONE"}));
  ExpectTree("v3");
  ASSERT_TRUE(WaitForTrace({"pagemodule"}));
  EXPECT_EQ(Traced({"pagemodule"}), std::vector<std::string>{"pagemodule\tmissing\t" + module});
  ASSERT_TRUE(PressButton(1002));
  EXPECT_EQ(Wait(launcher), 0) << ReadFileOrEmpty(dir_.Sub("out.log"));
  EXPECT_EQ(Traced({"start"}), std::vector<std::string>{"start\t" + install_ + "/demo-game\t" +
                                                        "launcher\t" + install_ + "/"});
  EXPECT_EQ(Explanations(), 1) << ReadFileOrEmpty(dir_.Sub("out.log"));
  EXPECT_NE(ReadFileOrEmpty(dir_.Sub("out.log")).find(module + " is missing"), std::string::npos);
  EXPECT_FALSE(PageFetched());
}

TEST_F(WindowModuleTest, AModuleThatIsNoLibraryOrOfAnotherVersionIsRefused) {
  struct Case {
    const char* name;
    std::string source;  // a file put in the module's place; "" writes junk
    const char* outcome;
    std::string said;
  } cases[] = {
      {"junk", "", "unloadable", "could not be loaded"},
      {"other version", Bin("../tests/page-module-other-version.so"), "version",
       "has interface version " + std::to_string(ui::kPageInterfaceVersion + 1) +
           ", this launcher needs " + std::to_string(ui::kPageInterfaceVersion)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string module = AddNewsPage();
    fs::remove(module);
    if (c.source.empty()) {
      dir_.WriteFile("game/launcher-page.so", "not a library\n");
    } else {
      fs::copy_file(c.source, module);
    }
    fs::remove(dir_.Sub("trace.log"));
    fs::remove(dir_.Sub("out.log"));
    Child launcher = Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv());
    ASSERT_TRUE(WaitForTrace({"pagemodule"}));
    std::vector<std::string> traced = Traced({"pagemodule"});
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].rfind(std::string("pagemodule\t") + c.outcome + "\t" + module, 0), 0u)
        << traced[0];
    ASSERT_TRUE(PostToWindow(ui::WM_CLOSE));
    EXPECT_EQ(Wait(launcher, 30000), 0);
    EXPECT_EQ(Explanations(), 1) << ReadFileOrEmpty(dir_.Sub("out.log"));
    EXPECT_NE(ReadFileOrEmpty(dir_.Sub("out.log")).find(c.said), std::string::npos)
        << ReadFileOrEmpty(dir_.Sub("out.log"));
    EXPECT_FALSE(PageFetched());
  }
}

}  // namespace
}  // namespace engine_testing
