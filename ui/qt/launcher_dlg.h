// CLauncherDlg: the launcher's skinned window. A frameless dialog shaped by
// its background picture, with three picture buttons, a picture progress
// bar, transparent labels and the news page. It owns the engine, shows what
// the engine's workers report (posted notifications are queued to the
// window's thread, sent ones wait there through a blocking queued call),
// shows their message boxes, and ends the process from its buttons.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "engine/heal_in_window.h"
#include "engine/process.h"
#include "engine/startup.h"
#include "net/page_probe.h"
#include "platform/window_channel.h"
#include "ui/layout/layout.h"
#include "ui/layout/texts.h"
#include "ui/layout/window_model.h"
#include "ui/qt/page_loader.h"
#include "window/window.h"

class QTimer;

namespace ui {

// A shared layout rectangle as Qt takes it.
constexpr QRect ToQRect(const layout::Rect& r) { return QRect(r.x, r.y, r.width, r.height); }

class CPicButtion;
class CPicProgress;
class CTransparentStatic;

class CLauncherDlg : public QDialog,
                     public Window,
                     public engine::LauncherWindow,
                     public CHtml_Host_Handlers {
 public:
  // Layout of the client area, in pixels (ui/layout/layout.h).
  static constexpr QRect kStartRect = ToQRect(layout::kStartRect);
  static constexpr QRect kMinimiseRect = ToQRect(layout::kMinimiseRect);
  static constexpr QRect kCloseRect = ToQRect(layout::kCloseRect);
  static constexpr QRect kProgressRect = ToQRect(layout::kProgressRect);
  static constexpr QRect kStatusRect = ToQRect(layout::kStatusRect);
  static constexpr QRect kRateRect = ToQRect(layout::kRateRect);
  static constexpr QRect kGameVersionRect = ToQRect(layout::kGameVersionRect);
  static constexpr QRect kLatestVersionRect = ToQRect(layout::kLatestVersionRect);
  static constexpr QRect kBrowserRect = ToQRect(layout::kBrowserRect);
  static constexpr QRgb kLabelColor = layout::kLabelColor;  // RGB 255, 215, 107
  // The buttons' control identifiers, as WM_COMMAND names them.
  static constexpr uint32_t kMinimiseId = layout::kMinimiseId;
  static constexpr uint32_t kStartId = layout::kStartId;
  static constexpr uint32_t kCloseId = layout::kCloseId;

  // Constructs the engine (which loads the configuration) and the controls.
  // Window's (main) thread; a QApplication must exist.
  CLauncherDlg(std::optional<std::string> launcher_path, std::optional<std::string> pass_through,
               engine::ProcessOptions options = {});
  ~CLauncherDlg() override;

  // Initialises (shape, controls, page probe, engine start) and runs the
  // window until Enter or Escape dismiss it (returns 0) or, in hidden mode,
  // until the worker ended without completing (returns 1). The buttons, a
  // close request and the engine's own ends end the process instead.
  int RunModal() override;
  // Sets the stop request and waits for the worker while still handling
  // its notifications; no further step of making the page runs. When the
  // process is being ended while this thread answers a box of the worker's,
  // returns at once (the worker can't end before that box returns).
  // Window's thread.
  void StopEngine() override;
  // Everything RunModal does before its loop (tests call it alone); false
  // when the engine did not start.
  bool Initialise();

  // Handles one notification on the window's thread. Besides the engine's
  // notifications: WM_CLOSE (close request), WM_COMMAND with a button's
  // click (the button acts when enabled) and the window channel's request
  // to show the window normally.
  void Handle(const Notification& notification);

  engine::Process& process() { return *process_; }
  CPicButtion* start_button() const { return start_; }
  CPicButtion* minimise_button() const { return minimise_; }
  CPicButtion* close_button() const { return close_; }
  CPicProgress* progress() const { return progress_; }
  CTransparentStatic* status_label() const { return status_; }
  CTransparentStatic* rate_label() const { return rate_; }
  CTransparentStatic* game_version_label() const { return game_version_; }
  CTransparentStatic* latest_version_label() const { return latest_version_; }
  // The page's view; null until the page module has made it (after the
  // first paint), and for good when there is no module or no page.
  QWidget* browser() const { return browser_ ? browser_->widget() : nullptr; }
  bool page_loaded() const { return page_loaded_.load(); }
  // True once it is clear that no page will show (no page module, or the
  // page selection ended without one): the frame then says so in a quiet
  // line ("NewsUnavailable").
  bool news_unavailable() const { return news_unavailable_; }
  bool downloader_done() const { return model_.downloader_done(); }
  const QPixmap& background() const { return background_; }

  // What the close button and a close request do: stop, wait, exit 0.
  [[noreturn]] void StopAndExit();
  // What the start button does: start the game, stop, wait, exit 0 (1
  // after the box that says the game could not be started).
  [[noreturn]] void StartGame();

  // The page's alert() and confirm(): boxes titled "Caption" owned by this
  // window (so they sit over it and keep it from being used meanwhile).
  void Alert(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  // An app: link of the page: "repair" starts a repair of the installation
  // (engine/heal_in_window.h) with the start button disabled until it ends;
  // other commands do nothing.
  void AppCommand(int number, const std::string& text) override;

 protected:
  void DoPost(Notification notification) override;
  int64_t DoSend(Notification notification) override;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void LoadPictures();
  void CreateControls();
  void ApplyFont();
  // Runs the next step of making the page (see PageModuleLoader; the
  // last step navigates to the page the probe chose meanwhile) and queues
  // the one after it, unless the window is stopping.
  void CreateBrowser();
  // Runs the next step of making the page once the events that are pending
  // (paint, input, the worker's notifications, a close request) have been
  // handled, so that those are handled between the steps. At most one is
  // queued.
  void QueueBrowserStep();
  void StartPageProbe();
  // Watches the page selection's end; a selection that ended without a
  // shown page makes the frame say there is no news.
  void WatchPageProbe();
  void ShowNewsUnavailable();
  void OpenEndpoint();
  void InstallBoxHandler();
  platform::Answer ShowBox(const std::string& text, const std::string& title,
                           platform::Buttons buttons);
  // Brings the window up in its normal state; traces "window", "raised".
  void ShowNormal();
  void PressButton(uint32_t command);
  // Runs a nested event loop until the engine's worker has ended.
  void WaitForWorker();

  std::unique_ptr<engine::Process> process_;
  // The repair from the page's link; destroyed before the engine.
  std::unique_ptr<engine::HealInWindow> heal_;
  // Set from a repair's start to its kRepairEnded; whether the start button
  // was enabled when it began (or the update's end came meanwhile).
  bool repairing_ = false;
  bool start_before_repair_ = false;
  std::string pass_through_;
  QString skin_dir_;
  QPixmap background_;
  QRegion shape_;
  CPicButtion* start_ = nullptr;
  CPicButtion* minimise_ = nullptr;
  CPicButtion* close_ = nullptr;
  CPicProgress* progress_ = nullptr;
  CTransparentStatic* status_ = nullptr;
  CTransparentStatic* rate_ = nullptr;
  CTransparentStatic* game_version_ = nullptr;
  CTransparentStatic* latest_version_ = nullptr;
  // What the notifications made of the labels, the bar and the buttons.
  layout::WindowModel model_;
  PageView* browser_ = nullptr;
  bool browser_wanted_ = false;
  // While the page is being made; reset once it is made or has failed.
  std::unique_ptr<PageModuleLoader> page_loader_;
  QTimer* browser_step_ = nullptr;  // a child of this window
  bool browser_step_running_ = false;
  bool navigate_pending_ = false;
  // Set once the window stops its engine (close, start, the run's end): no
  // further step of making the page runs, also not in the wait's event loop.
  bool stopping_ = false;
  // Set once a close or the start button has decided to end the process.
  bool exiting_ = false;
  // The worker's blocking calls (a sent notification, a box) that this
  // thread is handling: the worker waits until they return.
  int worker_calls_ = 0;
  std::string pending_url_;
  bool show_pending_ = false;
  std::atomic<bool> page_loaded_{false};
  bool news_unavailable_ = false;
  bool page_shown_ = false;
  bool dragging_ = false;
  QPoint drag_origin_;
  bool initialised_ = false;
  bool painted_ = false;
  net::PageProbe probe_;
  platform::WindowEndpoint endpoint_;
};

}  // namespace ui
