// The window's repair (engine/heal_in_window.h) in this process against
// nginx, with a recording window in place of the front-end: which links
// start it, the refusals while the update or a repair runs, the stop
// request during its download, and a whole repair with its end notice.
#include <mutex>
#include <thread>

#include "core/launcher_table.h"
#include "engine/heal_in_window.h"
#include "engine/process.h"
#include "platform/trace.h"
#include "tests/integration/engine_update_fixture.h"
#include "window/recording_window.h"

namespace engine_testing {
namespace {

using engine::HealInWindow;

class EngineRepairInWindowTest : public EngineUpdateTest {
 protected:
  // The content store comes at 300 KB/s, so a repair of the big file runs
  // for seconds.
  size_t BigFileBytes() override { return 1536 * 1024; }
  std::string NginxExtra() override { return "location /m/store/ { limit_rate 300k; }"; }

  void SetUp() override {
    EngineUpdateTest::SetUp();
    if (HasFatalFailure()) return;
    setenv("XDG_RUNTIME_DIR", dir_.Sub("run").c_str(), 1);
    ASSERT_TRUE(core::LoadLauncherTable(install_ + "/launcher/launcher_table.ini"));
    // Version 1.2 is installed; the patch information names its manifest.
    fs::remove_all(install_);
    fs::copy(assets_->dir.Sub("v3"), install_, fs::copy_options::recursive);
    fs::create_directories(install_ + "/launcher");
    fs::copy_file(Bin("launcher.x86_64"), install_ + "/launcher.x86_64");
    dir_.WriteFile("game/launcher/launcher_table.ini", TableText());
    dir_.WriteFile("game/launcher/launcher.ini",
                   "[Launcher]\r\nPatchInfo=" + nginx_->Url("/patchinfo.ini") + "\r\nServerInfo=" +
                       nginx_->Url("/serverinfo.ini") + "\r\nGameExe=demo-game\r\n");
    dir_.WriteFile("game/launcher/version.ini",
                   "[version]\r\nLocalLauncher=1\r\nLocalGame=1.2\r\n");
    ASSERT_EQ(Tool("epktool",
                   {"publish", assets_->dir.Sub("v3"), "--version", "1.2", "--out", www_ + "/m"},
                   dir_.Sub("publish.out")),
              0);
    dir_.WriteFile("www/patchinfo.ini",
                   "[version]\nlatest_launch=1\nlatest_game=1.2\nurl=" + nginx_->Url("/patches/") +
                       "\nprefix=game\nsuffix=epk\nmanifest=m/manifest-1.2.ini\n"
                       "[patch]\n");
  }
  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    EngineUpdateTest::TearDown();
  }

  // An engine of the installation whose window is `window_`, and the
  // window's repair with it, delivering to the same window.
  void MakeEngine() {
    heal_.reset();
    engine::ProcessOptions options;
    options.embedded_config_source = install_ + "/launcher.x86_64";
    process_ =
        std::make_unique<engine::Process>(install_ + "/launcher.x86_64", std::nullopt, options);
    ASSERT_TRUE(process_->config().loaded);
    heal_ = std::make_unique<HealInWindow>(*process_, [this](ui::Notification n, bool sent) {
      if (sent) {
        window_.SendText(n.message, n.text, n.lparam);
      } else if (!n.text.empty()) {
        window_.PostText(n.message, n.text, n.lparam);
      } else {
        window_.Post(n.message, n.wparam, n.lparam);
      }
    });
  }

  bool Has(const engine::UserText& text) {
    for (const std::string& t : window_.Texts(ui::UM_STATUS_TEXT)) {
      if (t == engine::GetText(text)) return true;
    }
    return false;
  }

  int VerifyInstall() {
    return Tool("epktool", {"verify-install", install_, www_ + "/m/manifest-1.2.ini"},
                dir_.Sub("verify.out"));
  }

  ui::RecordingWindow window_;
  std::unique_ptr<engine::Process> process_;
  std::unique_ptr<HealInWindow> heal_;
};

TEST_F(EngineRepairInWindowTest, RefusedDuringTheUpdateAndARepairStoppedMidwayIsFinishedByTheNext) {
  MakeEngine();
  // While the update's worker runs, the link starts nothing. The worker is
  // held at its first sent notification so that it surely runs.
  std::mutex hold;
  hold.lock();
  std::thread::id main = std::this_thread::get_id();
  window_.set_on_send([&](const ui::Notification&) {
    if (std::this_thread::get_id() != main) std::lock_guard<std::mutex> wait(hold);
    return int64_t{0};
  });
  ASSERT_TRUE(process_->Start(&window_));
  EXPECT_EQ(heal_->OnAppCommand(1, "repair"), HealInWindow::Outcome::kRefused);
  EXPECT_TRUE(Has(engine::kRepairWaitUpdate));
  EXPECT_FALSE(heal_->running());
  hold.unlock();
  ASSERT_TRUE(window_.WaitFor(ui::UM_UPDATE_DONE, 30000));
  while (process_->WorkerRunning()) platform::SleepMs(10);
  process_->JoinWorker();

  fs::remove(install_ + "/movies/intro.bin");
  EXPECT_EQ(heal_->OnAppCommand(5, "hello"), HealInWindow::Outcome::kNotRepair);
  EXPECT_FALSE(heal_->running());
  window_.Clear();
  ASSERT_EQ(heal_->OnAppCommand(1, "repair"), HealInWindow::Outcome::kStarted);
  EXPECT_TRUE(heal_->running());
  // The big file comes slowly: a second use meanwhile is refused.
  ASSERT_TRUE(window_.WaitFor(ui::UM_DOWNLOAD_RATE, 30000));
  EXPECT_EQ(heal_->OnAppCommand(1, "REPAIR"), HealInWindow::Outcome::kRefused);
  EXPECT_TRUE(Has(engine::kRepairRunning));
  // The stop request ends it at once, as it ends a download.
  uint64_t before = platform::NowMs();
  process_->RequestStop();
  heal_->Join();
  EXPECT_LT(platform::NowMs() - before, 5000u);
  ASSERT_TRUE(window_.WaitFor(engine::kRepairEnded, 1000));
  EXPECT_EQ(window_.Values(engine::kRepairEnded), std::vector<int64_t>{0});
  EXPECT_FALSE(Has(engine::kRepairDone));
  EXPECT_EQ(heal_->OnAppCommand(1, "repair"), HealInWindow::Outcome::kRefused);
  EXPECT_NE(VerifyInstall(), 0);

  // The next launcher's repair finishes the work and says so.
  window_.Clear();
  MakeEngine();
  ASSERT_EQ(heal_->OnAppCommand(1, "repair"), HealInWindow::Outcome::kStarted);
  ASSERT_TRUE(window_.WaitFor(engine::kRepairEnded, 60000));
  heal_->Join();
  EXPECT_EQ(window_.Values(engine::kRepairEnded), std::vector<int64_t>{1});
  EXPECT_TRUE(Has(engine::kRepairDone));
  EXPECT_GT(window_.Count(ui::UM_PROGRESS_POS), 0u);
  EXPECT_EQ(VerifyInstall(), 0) << ReadFileOrEmpty(dir_.Sub("verify.out"));
  EXPECT_EQ(Installed("movies/intro.bin").size(), BigFileBytes());
  // The engine's window is the front-end's again.
  EXPECT_EQ(process_->window(), nullptr);
}

}  // namespace
}  // namespace engine_testing
