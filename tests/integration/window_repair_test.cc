// The news page's repair link in the Qt window, end to end on a virtual
// display against nginx: the page follows the links that the test puts in
// its /go file, so the test chooses when each link is used. An app: link of
// another text changes nothing; "repair" repairs a damaged item with the
// progress of a download and ends on the status line; during the update it
// is refused; a close during a repair ends it as during a download, and the
// next repair finishes the work.
#include <chrono>
#include <fstream>

#include "engine/heal_in_window.h"
#include "tests/integration/damage.h"
#include "tests/integration/window_fixture.h"

namespace engine_testing {
namespace {

using Clock = std::chrono::steady_clock;

// Polls /go and follows each new link in it, then tells the server which
// one it followed (GET /seen?LINK), so the test knows it happened.
constexpr char kNews[] = R"(<!DOCTYPE html>
<html><body style="background:#1c2c4c;color:#ffe9a0">
<p>News. <a href="app:1@repair">Repair the game</a></p>
<script>
var last = '';
function poll() {
  fetch('/go', {cache: 'no-store'})
    .then(function (r) { return r.ok ? r.text() : ''; })
    .then(function (t) {
      t = t.trim();
      if (t && t !== last) {
        last = t;
        location.href = t;
        fetch('/seen?' + encodeURIComponent(t), {cache: 'no-store'});
      }
    })
    .catch(function () {})
    .finally(function () { setTimeout(poll, 200); });
}
poll();
</script>
</body></html>
)";

using heal_testing::FlipByteBefore;

class WindowRepairTest : public WindowTest {
 protected:
  std::string NginxExtra() override { return "types { text/html html; }" + MoreNginx(); }
  virtual std::string MoreNginx() { return ""; }

  // Publishes tree `tree` as `version` into www/m, names the manifest in
  // the patch information (with the patch chain up to `version`), and
  // names the news page in launcher.ini.
  void PublishWithManifest(const std::string& tree, const std::string& version) {
    ASSERT_EQ(Tool("epktool",
                   {"publish", assets_->dir.Sub(tree), "--version", version, "--out", www_ + "/m"},
                   dir_.Sub("publish.out")),
              0);
    std::string patches = version == "1.0" ? "" : patch_lines_;
    dir_.WriteFile("www/patchinfo.ini", "[version]\nlatest_launch=1\nlatest_game=" + version +
                                            "\nurl=" + nginx_->Url("/patches/") +
                                            "\nprefix=game\nsuffix=epk\nmanifest=m/manifest-" +
                                            version + ".ini\n[patch]\n" + patches);
    manifest_ = www_ + "/m/manifest-" + version + ".ini";
    dir_.WriteFile("www/news.html", kNews);
    std::string ini = ReadFileOrEmpty(install_ + "/launcher/launcher.ini");
    dir_.WriteFile("game/launcher/launcher.ini", ini + "URL=" + nginx_->Url("/news.html") + "\r\n");
  }

  // Makes the page follow `link`; waits until it has.
  bool FollowLink(const std::string& link, int timeout_ms = 90000) {
    dir_.WriteFile("www/go", link + "\n");
    for (int waited = 0; waited < timeout_ms; waited += 100) {
      for (const std::string& entry : nginx_->AccessLog()) {
        if (entry.rfind("GET /seen?", 0) == 0 && entry.find(Escaped(link)) != std::string::npos) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The link as encodeURIComponent writes it (":" and "@" escaped).
  static std::string Escaped(const std::string& link) {
    std::string out;
    for (char c : link) {
      if (c == ':')
        out += "%3A";
      else if (c == '@')
        out += "%40";
      else
        out += c;
    }
    return out;
  }

  bool StatusTraced(const engine::UserText& text, int timeout_ms = 60000) {
    return WaitForTrace({"post", "UM_STATUS_TEXT", text.fallback}, timeout_ms);
  }

  int VerifyInstall() {
    return Tool("epktool", {"verify-install", install_, manifest_}, dir_.Sub("verify.out"));
  }

  std::string Diagnostics() {
    std::string log = ReadFileOrEmpty(dir_.Sub("out.log")) + "\ntrace:\n" +
                      ReadFileOrEmpty(dir_.Sub("trace.log")) + "\naccess log:\n";
    for (const std::string& entry : nginx_->AccessLog()) log += entry + "\n";
    return log;
  }

  // The trace lines from the first that begins with `first` on.
  std::vector<std::string> TracedFrom(const std::vector<std::string>& first) {
    std::vector<std::string> out;
    for (const auto& line : TraceLines()) {
      bool match =
          line.size() >= first.size() && std::equal(first.begin(), first.end(), line.begin());
      if (match || !out.empty()) {
        std::string joined;
        for (size_t i = 0; i < line.size(); ++i) joined += (i ? "\t" : "") + line[i];
        out.push_back(joined);
      }
    }
    return out;
  }


  std::string manifest_;
};

TEST_F(WindowRepairTest, OtherLinksDoNothingAndRepairRestoresTheItemThenStartWorks) {
  PublishWithManifest("v1", "1.0");
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv());
  ASSERT_TRUE(WaitForTrace({"post", "UM_UPDATE_DONE"})) << Diagnostics();
  ASSERT_TRUE(FollowLink("app:5@hello")) << Diagnostics();
  ASSERT_TRUE(FollowLink("app:7@repairs")) << Diagnostics();
  EXPECT_TRUE(Traced({"heal"}).empty());
  EXPECT_TRUE(Traced({"post", "UM_STATUS_TEXT", engine::kRepairStarting.fallback}).empty());

  FlipByteBefore(install_ + "/data/world.epk", "a.txt");
  ASSERT_NE(VerifyInstall(), 0);
  ASSERT_TRUE(FollowLink("app:1@Repair")) << Diagnostics();
  ASSERT_TRUE(StatusTraced(engine::kRepairDone)) << Diagnostics();
  EXPECT_EQ(VerifyInstall(), 0) << ReadFileOrEmpty(dir_.Sub("verify.out"));
  ExpectTree("v1");
  // What the window was told, in order: the start, the finding, the blob's
  // download with its progress, the end.
  std::vector<std::string> after =
      TracedFrom({"post", "UM_STATUS_TEXT", engine::kRepairStarting.fallback});
  auto index_of = [&](const std::string& prefix, int from) {
    for (size_t i = std::max(from, 0); i < after.size(); ++i) {
      if (after[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
  };
  int finding = index_of("heal\tdamaged-item\tdata/world.epk\tmap\\\\a.txt", 0);
  int range = index_of("post\tUM_PROGRESS_RANGE", finding);
  int done = index_of(std::string("post\tUM_STATUS_TEXT\t") + engine::kRepairDone.fallback, range);
  EXPECT_GE(finding, 0) << Diagnostics();
  EXPECT_GT(range, finding) << Diagnostics();
  EXPECT_GT(done, range) << Diagnostics();
  EXPECT_TRUE(Traced({"box"}).empty());
  GrabScreen("repaired.png");
  // The start button is enabled again: it starts the game.
  ASSERT_TRUE(PressButton(1002));
  EXPECT_EQ(Wait(launcher), 0) << Diagnostics();
  EXPECT_EQ(Traced({"start"}).size(), 1u) << Diagnostics();
}

class WindowRepairThrottledTest : public WindowRepairTest {
 protected:
  size_t BigFileBytes() override { return 1536 * 1024; }
};

// Throttles the patches: the update runs while the page is used.
class WindowRepairDuringUpdateTest : public WindowRepairThrottledTest {
 protected:
  std::string MoreNginx() override { return " location /patches/ { limit_rate 100k; }"; }
};

TEST_F(WindowRepairDuringUpdateTest, RepairIsRefusedWhileTheUpdateRuns) {
  PublishWithManifest("v3", "1.2");
  dir_.WriteFile("www/go", "app:1@repair\n");
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv());
  ASSERT_TRUE(StatusTraced(engine::kRepairWaitUpdate, 90000)) << Diagnostics();
  EXPECT_TRUE(Traced({"post", "UM_UPDATE_DONE"}).empty()) << "the update was not running";
  EXPECT_TRUE(Traced({"heal"}).empty());
  ASSERT_TRUE(PostToWindow(ui::WM_CLOSE));
  EXPECT_EQ(Wait(launcher, 30000), 0);
  EXPECT_TRUE(Traced({"post", "UM_STATUS_TEXT", engine::kRepairStarting.fallback}).empty());
}

// Throttles the content store: the repair runs while the window closes.
class WindowRepairCloseTest : public WindowRepairThrottledTest {
 protected:
  std::string MoreNginx() override { return " location /m/store/ { limit_rate 100k; }"; }
};

TEST_F(WindowRepairCloseTest, CloseStopsTheRepairAtOnceAndTheNextRepairFinishes) {
  PublishWithManifest("v3", "1.2");
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_, WindowEnv());
  ASSERT_TRUE(WaitForTrace({"post", "UM_UPDATE_DONE"})) << Diagnostics();
  ASSERT_EQ(VerifyInstall(), 0) << ReadFileOrEmpty(dir_.Sub("verify.out"));
  fs::remove(install_ + "/movies/intro.bin");
  FlipByteBefore(install_ + "/data/world.epk", "a.txt");
  ASSERT_TRUE(FollowLink("app:1@repair")) << Diagnostics();
  ASSERT_TRUE(WaitForTrace({"post", "UM_DOWNLOAD_RATE"})) << Diagnostics();
  GrabScreen("repairing.png");
  // The start button is disabled during the repair: pressing it does nothing.
  ASSERT_TRUE(PressButton(1002));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(Traced({"start"}).empty());
  auto before = Clock::now();
  ASSERT_TRUE(PressButton(1005));
  EXPECT_EQ(Wait(launcher, 30000), 0);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();
  EXPECT_LT(ms, 5000) << "the close button took " << ms << " ms";
  EXPECT_TRUE(Traced({"post", "UM_STATUS_TEXT", engine::kRepairDone.fallback}).empty());
  EXPECT_NE(VerifyInstall(), 0);
  // The console's repair finishes what the window's left.
  EXPECT_EQ(RunLauncher({"--repair"}), 0) << ReadFileOrEmpty(dir_.Sub("out.log"));
  EXPECT_EQ(VerifyInstall(), 0) << ReadFileOrEmpty(dir_.Sub("verify.out"));
  ExpectTree("v3");
}

}  // namespace
}  // namespace engine_testing
