// The window's news page end to end: the first server of the list refuses,
// so the second one's page is loaded and shown; its app: link and its
// script navigation to app: leave it as it is; its alert() and confirm()
// are boxes titled "Caption" that LAUNCHER_ANSWERS answers, and the page
// gets confirm()'s answer.
#include "tests/integration/window_fixture.h"
#include "tests/support/refusing_port.h"

namespace engine_testing {
namespace {

constexpr char kNews[] = R"(<!DOCTYPE html>
<html><head><title>News</title></head>
<body style="margin:0;background:#1c2c4c;color:#ffe9a0;font-family:sans-serif;height:2000px">
<h1 style="margin:24px">News of the realm</h1>
<p style="margin:24px">The servers are up. <a id="app" href="app:5@hello">Open the shop</a></p>
<script>
window.addEventListener('load', function () {
  setTimeout(function () {
    document.getElementById('app').click();
    setTimeout(function () {
      location.href = 'APP:x';
      setTimeout(function () {
        alert('hello from the page');
        alert('answer: ' + confirm('Read on?'));
      }, 500);
    }, 500);
  }, 500);
});
</script>
</body></html>
)";

class WindowPageTest : public WindowTest {
 protected:
  // Pages as pages (the server's default type is for downloads).
  std::string NginxExtra() override { return "types { text/html html; }"; }
};

TEST_F(WindowPageTest, FirstServerRefusesSoTheSecondPageIsShownAndStaysThroughAppLinks) {
  dir_.WriteFile("www/news.html", kNews);
  testing_support::RefusingPort refusing;
  std::string refused = refusing.Url("/news.html");
  std::string news = nginx_->Url("/news.html");
  std::string ini = ReadFileOrEmpty(install_ + "/launcher/launcher.ini");
  dir_.WriteFile("game/launcher/launcher.ini", ini + "URL=" + refused + "," + news + "\r\n");
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_,
                         WindowEnv({"LAUNCHER_ANSWERS=ok,cancel,ok"}));
  bool paged = WaitForTrace({"page"}, 90000);
  std::string log;
  for (const std::string& entry : nginx_->AccessLog()) log += entry + "\n";
  ASSERT_TRUE(paged) << log << ReadFileOrEmpty(dir_.Sub("out.log"));
  EXPECT_EQ(Traced({"page"}), std::vector<std::string>{"page\t" + news + "\tshown"})
      << ReadFileOrEmpty(dir_.Sub("out.log"));
  // The alert comes only when the page survived both app: navigations.
  ASSERT_TRUE(WaitForTrace({"box", "Caption", "answer: false"}, 30000));
  EXPECT_EQ(Traced({"box", "Caption"}),
            (std::vector<std::string>{"box\tCaption\thello from the page\tok\tok",
                                      "box\tCaption\tRead on?\tokcancel\tcancel",
                                      "box\tCaption\tanswer: false\tok\tok"}));
  GrabScreen("page.png");
  int loads = 0;
  for (const std::string& entry : nginx_->AccessLog()) {
    loads += entry.rfind("GET /news.html ", 0) == 0;
  }
  EXPECT_EQ(loads, 1);
  ASSERT_TRUE(PostToWindow(ui::WM_CLOSE));
  EXPECT_EQ(Wait(launcher, 30000), 0);
}

}  // namespace
}  // namespace engine_testing

namespace engine_testing {
namespace {

TEST_F(WindowPageTest, AsRootWithoutTheSandboxSettingTheWindowShowsWithoutThePage) {
  if (geteuid() != 0) GTEST_SKIP() << "only as root";
  dir_.WriteFile("www/news.html", "<html><body>news</body></html>");
  std::string ini = ReadFileOrEmpty(install_ + "/launcher/launcher.ini");
  dir_.WriteFile("game/launcher/launcher.ini", ini + "URL=" + nginx_->Url("/news.html") + "\r\n");
  std::vector<std::string> env;
  for (const std::string& pair : WindowEnv()) {
    if (pair.rfind("QTWEBENGINE_DISABLE_SANDBOX=", 0) != 0) env.push_back(pair);
  }
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_, env);
  ASSERT_TRUE(WaitForTrace({"window", "painted"}));
  ASSERT_TRUE(WaitForTrace({"post", "UM_UPDATE_DONE"}));
  ASSERT_TRUE(PostToWindow(ui::WM_CLOSE));
  EXPECT_EQ(Wait(launcher, 30000), 0);
  EXPECT_NE(ReadFileOrEmpty(dir_.Sub("out.log")).find("QTWEBENGINE_DISABLE_SANDBOX=1"),
            std::string::npos);
  for (const std::string& entry : nginx_->AccessLog()) {
    EXPECT_NE(entry.rfind("GET /news.html", 0), 0u) << "the page was loaded";
  }
}

}  // namespace
}  // namespace engine_testing
