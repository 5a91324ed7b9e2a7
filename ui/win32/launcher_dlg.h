// CLauncherDlg on Windows: the launcher's skinned window as a Win32 dialog
// (the standard dialog class, so a second launcher finds it by class and
// title). Frameless and shaped by its background picture, per-monitor DPI
// aware (shape, pictures and rectangles scale together), with three
// picture buttons, a picture progress bar and transparent labels. It owns
// the engine, shows what the engine's workers report (posted notifications
// are queued to the window's thread, sent ones are delivered there by
// SendMessage, so every wait that pumps messages answers them), shows their
// message boxes, and ends the process from its buttons.
#pragma once

// The window contract first: it names WM_CLOSE and its kin as constants,
// which <windows.h> defines as macros of the same values.
#include "window/window.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "engine/heal_in_window.h"
#include "engine/process.h"
#include "engine/startup.h"
#include "net/page_probe.h"
#include "ui/layout/texts.h"
#include "ui/layout/window_model.h"
#include "ui/win32/page_host.h"
#include "ui/win32/pic_button.h"
#include "ui/win32/pic_progress.h"
#include "ui/win32/picture.h"
#include "ui/win32/transparent_static.h"

namespace ui::win32 {

class CLauncherDlg : public Window, public engine::LauncherWindow {
 public:
  // Constructs the engine (which loads the configuration) and decodes the
  // pictures. Window's (main) thread.
  CLauncherDlg(std::optional<std::string> launcher_path, std::optional<std::string> pass_through,
               engine::ProcessOptions options = {});
  ~CLauncherDlg() override;

  // Initialises (window, shape, controls, page probe, engine start) and
  // runs the window until Enter or Escape dismiss it (returns 0) or, in
  // hidden mode, until the worker ended without completing (returns 1).
  // The buttons, a close request and the engine's own ends end the process.
  int RunModal() override;
  // Sets the stop request and waits for the worker while still handling
  // its notifications. Returns at once when the process is being ended
  // while this thread answers a box of the worker's. Window's thread.
  void StopEngine() override;
  // Everything RunModal does before its loop; false when the engine did
  // not start (the window stays hidden).
  bool Initialise();
  // The window and its controls, hidden, without the page or the engine;
  // false when the system refused. Initialise calls it; tests call it alone
  // and then feed notifications through Post.
  bool MakeWindow();

  // Handles the queued messages as the window's own loops do (input
  // through the dialog manager, paint, posted and sent notifications);
  // false once WM_QUIT came. Window's thread.
  bool PumpMessages();

  HWND hwnd() const { return hwnd_; }
  int dpi() const { return dpi_; }
  // What the notifications handled so far made of the labels and the bar.
  const layout::WindowModel& model() const { return model_; }

  // An app: link of the page (the page host's hook calls it): "repair"
  // starts a repair of the installation (engine/heal_in_window.h) with the
  // start button disabled until it ends; other commands do nothing.
  // Window's thread.
  void AppCommand(int number, const std::string& text);

  // What the close button and a close request do: stop, wait, exit 0.
  [[noreturn]] void StopAndExit();
  // What the start button does: start the game, stop, wait, exit 0.
  [[noreturn]] void StartGame();

 protected:
  void DoPost(Notification notification) override;
  int64_t DoSend(Notification notification) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  // The dialog's messages; true when handled (`*result` is its answer).
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  // The notifications (the workers' through the private messages, other
  // programs' by their numbers); true when handled.
  bool OnNotificationMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  void CreateControls();
  // Sizes the window, its shape, the controls and the font for `dpi_`.
  void ApplyDpi();
  void ApplyFont();
  void Paint();
  void Handle(const Notification& notification);
  void OnCommand(WPARAM wparam, LPARAM lparam);
  void PressButton(uint32_t id);
  void ShowNormal();
  void InstallBoxHandler();
  platform::Answer ShowBox(const std::string& text, const std::string& title,
                           platform::Buttons buttons);
  // Makes the page (or the quiet line without one) and starts the probe.
  void StartPage();
  // The probe's navigate and show requests; true when `message` was one.
  bool OnPageMessage(UINT message, LPARAM lparam);
  // Handles messages until the engine's worker has ended, then joins it.
  void WaitForWorker();
  // One message through the dialog manager (Tab, Enter, Escape) or to its
  // window; Tab also shows the focus frames from then on.
  void Dispatch(MSG& msg);

  std::unique_ptr<engine::Process> process_;
  // The repair from the page's link; destroyed before the engine.
  std::unique_ptr<engine::HealInWindow> heal_;
  // Set from a repair's start to its kRepairEnded; whether the start button
  // was enabled when it began (or the update's end came meanwhile).
  bool repairing_ = false;
  bool start_before_repair_ = false;
  std::string skin_dir_;
  HWND hwnd_ = nullptr;
  int dpi_ = layout::kBaseDpi;
  HICON icon_ = nullptr;
  HFONT font_ = nullptr;
  Picture background_;
  Picture icon_picture_;
  Picture start_pictures_[3];     // normal, hover, disabled
  Picture minimise_pictures_[2];  // normal, hover
  Picture close_pictures_[2];     // normal, hover
  Picture track_;
  Picture fill_;
  CPicButtion start_;
  CPicButtion minimise_;
  CPicButtion close_;
  CPicProgress progress_;
  // What the notifications made of the labels, the bar and the buttons.
  layout::WindowModel model_;
  CTransparentStatic status_;
  CTransparentStatic rate_;
  CTransparentStatic game_version_;
  CTransparentStatic latest_version_;
  // The quiet line in the page's place when no page can be shown.
  CTransparentStatic news_unavailable_;
  PageHost page_;
  net::PageProbe probe_;
  std::atomic<bool> page_loaded_{false};
  bool initialised_ = false;
  bool painted_ = false;
  bool page_started_ = false;
  bool stopping_ = false;
  bool exiting_ = false;
  bool run_ended_ = false;
  int worker_calls_ = 0;
};

}  // namespace ui::win32
