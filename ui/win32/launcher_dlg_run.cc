// The launcher window's life on Windows: start, notifications from the
// workers and other programs, message boxes, the modal run, the waits that
// keep answering the worker, and the ways out.
#include "ui/win32/launcher_dlg.h"  // first: see there

#include <cstdio>

#include "core/app_state.h"
#include "core/exit_codes.h"
#include "core/format.h"
#include "core/launcher_table.h"
#include "engine/game_start.h"
#include "engine/user_texts.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "platform/win32/win32_util.h"
#include "platform/window_channel.h"
#include "ui/layout/button_rules.h"
#include "ui/layout/texts.h"
#include "ui/layout/window_model.h"
#include "ui/win32/box_types.h"
#include "ui/win32/window_messages.h"
#include "window/outside_messages.h"

namespace ui::win32 {

namespace {

// Counts a call of the worker's that this thread handles while the worker
// waits for it to return.
class WorkerCall {
 public:
  explicit WorkerCall(int* count) : count_(count) { ++*count_; }
  ~WorkerCall() { --*count_; }
  WorkerCall(const WorkerCall&) = delete;
  WorkerCall& operator=(const WorkerCall&) = delete;

 private:
  int* count_;
};

// A box asked from a worker, answered on the window's thread.
struct BoxRequest {
  std::string text;
  std::string title;
  platform::Buttons buttons;
  platform::Answer answer;
};

bool OnWindowThread(HWND hwnd) {
  return GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId();
}

}  // namespace

CLauncherDlg::~CLauncherDlg() {
  probe_.RequestStop();
  StopEngine();
  platform::SetBoxHandler({});
  if (core::MainWindow() == static_cast<const void*>(this)) core::SetMainWindow(nullptr);
  page_.Destroy();
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (icon_) DestroyIcon(icon_);
  if (font_) DeleteObject(font_);
}

void CLauncherDlg::DoPost(Notification notification) {
  auto* queued = new Notification(std::move(notification));
  if (!hwnd_ || !PostMessageW(hwnd_, kPostedNotification, 0, reinterpret_cast<LPARAM>(queued))) {
    delete queued;
  }
}

int64_t CLauncherDlg::DoSend(Notification notification) {
  if (!hwnd_) return 0;
  if (OnWindowThread(hwnd_)) {
    Handle(notification);
    return 0;
  }
  // The window's thread handles it in any of its waits (they all take
  // messages), and this thread waits.
  SendMessageW(hwnd_, kSentNotification, 0, reinterpret_cast<LPARAM>(&notification));
  return 0;
}

bool CLauncherDlg::OnNotificationMessage(UINT message, WPARAM wparam, LPARAM lparam,
                                         LRESULT* result) {
  *result = 0;
  switch (message) {
    case kPostedNotification: {
      std::unique_ptr<Notification> n(reinterpret_cast<Notification*>(lparam));
      Handle(*n);
      return true;
    }
    case kSentNotification: {
      WorkerCall call(&worker_calls_);
      Handle(*reinterpret_cast<const Notification*>(lparam));
      return true;
    }
    case kBoxRequest: {
      WorkerCall call(&worker_calls_);
      // Asked while a close or the start button waits for the worker to
      // end: nobody is left to answer, and the worker, stopped at this box,
      // can't end before it returns. End as the close would.
      if (exiting_) platform::ExitNow(0);
      auto* box = reinterpret_cast<BoxRequest*>(lparam);
      box->answer = ShowBox(box->text, box->title, box->buttons);
      return true;
    }
    default:
      if (OnPageMessage(message, lparam)) return true;
      break;
  }
  // Other programs: the downloader's progress, a second launcher's raise
  // request. Everything else in the application ranges is dropped (the
  // dialog manager's own DM_ messages aside).
  if (AcceptedFromOutside(message)) {
    Handle(Notification{message, static_cast<int64_t>(wparam), static_cast<int64_t>(lparam), {}});
    return true;
  }
  if (message >= WM_USER + 3 && message < 0xC000) {
    TraceDroppedMessage(message, static_cast<int64_t>(wparam), static_cast<int64_t>(lparam));
    return true;
  }
  return false;
}

void CLauncherDlg::OnCommand(WPARAM wparam, LPARAM) {
  UINT id = LOWORD(wparam);
  UINT code = HIWORD(wparam);
  if (code == BN_CLICKED && (id == IDOK || id == IDCANCEL)) {
    // Enter and Escape keep their dialog meaning: they end the modal run.
    // Enter on a focused enabled button presses it instead.
    if (id == IDOK) {
      HWND focus = GetFocus();
      for (CPicButtion* b : {&start_, &minimise_, &close_}) {
        if (focus && focus == b->hwnd() && IsWindowEnabled(focus)) {
          PressButton(static_cast<uint32_t>(GetDlgCtrlID(focus)));
          return;
        }
      }
    }
    run_ended_ = true;
    return;
  }
  // A click or double click (one more click) of a button, ours or as
  // another program may post it.
  PressButton(layout::ClickedButton(wparam));
}

void CLauncherDlg::PressButton(uint32_t id) {
  HWND button = nullptr;
  if (id == layout::kMinimiseId) button = minimise_.hwnd();
  if (id == layout::kStartId) button = start_.hwnd();
  if (id == layout::kCloseId) button = close_.hwnd();
  // A disabled button can't be pressed, from outside either.
  if (!button || !IsWindowEnabled(button)) return;
  if (id == layout::kMinimiseId) ShowWindow(hwnd_, SW_MINIMIZE);
  if (id == layout::kStartId) StartGame();
  if (id == layout::kCloseId) StopAndExit();
}

void CLauncherDlg::Handle(const Notification& n) {
  // The end of a repair gives the start button back as it was.
  if (n.message == engine::kRepairEnded) {
    repairing_ = false;
    EnableWindow(start_.hwnd(), start_before_repair_ ? TRUE : FALSE);
    return;
  }
  using M = layout::WindowModel;
  unsigned effects = model_.Apply(n, core::HiddenMode());
  if (effects & M::kClose) StopAndExit();
  if (effects & M::kStartGame) StartGame();
  if (effects & M::kShowNormal) ShowNormal();
  if (effects & M::kStatusLabel) status_.SetText(model_.status_text());
  if (effects & M::kRateLabel) rate_.SetText(model_.rate_text());
  if (effects & M::kGameVersionLabel) game_version_.SetText(model_.game_version_text());
  if (effects & M::kLatestVersionLabel) latest_version_.SetText(model_.latest_version_text());
  if (effects & M::kBarBounds) progress_.SetBounds(model_.bar().low(), model_.bar().high());
  if (effects & M::kBarPosition) progress_.SetPos(model_.bar().pos());
  if (effects & M::kStartEnabled) {
    // A repair that began while this was queued enables it at its end.
    if (repairing_) {
      start_before_repair_ = true;
    } else {
      EnableWindow(start_.hwnd(), TRUE);
    }
  }
}

void CLauncherDlg::ShowNormal() {
  if (core::HiddenMode() || !hwnd_) return;
  ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOWNORMAL);
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd_);
  platform::Trace({"window", "raised"});
}

platform::Answer CLauncherDlg::ShowBox(const std::string& text, const std::string& title,
                                       platform::Buttons buttons) {
  using platform::Answer;
  UINT type = BoxTypeFor(buttons);
  HWND owner = core::HiddenMode() ? nullptr : hwnd_;
  int pressed = MessageBoxW(owner, platform::win32::Widen(text).c_str(),
                            platform::win32::Widen(title).c_str(), type | MB_ICONINFORMATION);
  // The numbers are the system's button identifiers.
  auto answer = static_cast<Answer>(pressed);
  return platform::AnswerFits(buttons, answer) ? answer : platform::CancellingAnswer(buttons);
}

void CLauncherDlg::InstallBoxHandler() {
  platform::SetBoxHandler([this](std::string_view text, std::string_view title,
                                 platform::Buttons buttons, const void*) {
    if (OnWindowThread(hwnd_)) return ShowBox(std::string(text), std::string(title), buttons);
    BoxRequest request{std::string(text), std::string(title), buttons,
                       platform::CancellingAnswer(buttons)};
    SendMessageW(hwnd_, kBoxRequest, 0, reinterpret_cast<LPARAM>(&request));
    return request.answer;
  });
}

bool CLauncherDlg::Initialise() {
  if (initialised_) return true;
  if (!MakeWindow()) {
    std::fprintf(stderr, "launcher: the window could not be made (error %lu)\n", GetLastError());
    return false;
  }
  core::SetMainWindow(static_cast<const void*>(this));
  InstallBoxHandler();
  if (core::HiddenMode()) {
    // No visible area for the window's whole life, even when shown.
    SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_HIDEWINDOW);
  } else {
    // Centred on the screen's work area.
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT window;
    GetWindowRect(hwnd_, &window);
    int x = work.left + ((work.right - work.left) - (window.right - window.left)) / 2;
    int y = work.top + ((work.bottom - work.top) - (window.bottom - window.top)) / 2;
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The page (OLE and the browser) costs more than the whole first paint:
  // it is made once the window has been painted, and at once when hidden.
  if (core::HiddenMode()) StartPage();
  initialised_ = true;
  return process_->Start(this);
}

int CLauncherDlg::RunModal() {
  if (!Initialise()) {
    // No window (already said), or nothing to update without a usable
    // configuration: said in the console's words and in a box, and the
    // run fails.
    if (hwnd_) {
      std::string problem = process_->ConfigurationProblem();
      std::fprintf(stderr, "launcher: unusable configuration: %s\n", problem.c_str());
      platform::ShowMessageBox(core::SafeFormat(engine::GetText(engine::kBadConfig), {problem}),
                               core::GetText("Error"), platform::Buttons::kOk,
                               static_cast<const void*>(this));
    }
    platform::ExitNow(core::kExitFailed);
  }
  if (!core::HiddenMode()) {
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd_);
    UpdateWindow(hwnd_);
    // Enter and Escape end the run; start-up then stops the engine.
    while (!run_ended_) {
      MSG msg;
      BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) break;
      Dispatch(msg);
    }
    return 0;
  }
  // Hidden: notifications are handled here, UM_UPDATE_DONE starts the
  // game. When the worker ends without completing, nothing more can
  // happen: end.
  while (process_->WorkerRunning()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    if (!PumpMessages()) break;
  }
  // What the worker posted last may still be queued (UM_UPDATE_DONE).
  PumpMessages();
  // Nothing of the window is visible: the reason goes in a box.
  if (!process_->end_reason().empty()) {
    platform::ShowMessageBox(process_->end_reason(), core::GetText("Error"), platform::Buttons::kOk,
                             static_cast<const void*>(this));
  }
  return 1;
}

bool CLauncherDlg::PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return false;
    Dispatch(msg);
  }
  return true;
}

void CLauncherDlg::Dispatch(MSG& msg) {
  if (hwnd_ && msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
    // The keyboard is in use: the focus frame shows from now on.
    for (CPicButtion* b : {&start_, &minimise_, &close_}) b->ShowFocus(true);
  }
  if (!hwnd_ || !IsDialogMessageW(hwnd_, &msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void CLauncherDlg::WaitForWorker() {
  // Ending the process while this thread answers a box of the worker's
  // (further down this stack): the worker waits for that box and can't end
  // before this returns, so there is nothing to wait for.
  if (exiting_ && worker_calls_ > 0) return;
  // A modal loop, never a plain join: the worker may be sending this
  // window a notification, which only a thread taking messages answers.
  while (process_->WorkerRunning() || heal_->running()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT | QS_SENDMESSAGE);
    PumpMessages();
  }
  process_->JoinWorker();
  heal_->Join();
}

void CLauncherDlg::StopEngine() {
  stopping_ = true;
  probe_.RequestStop();
  process_->RequestStop();
  WaitForWorker();
}

void CLauncherDlg::StopAndExit() {
  exiting_ = true;
  StopEngine();
  platform::ExitNow(0);
}

void CLauncherDlg::StartGame() {
  // A game that could not be started has been reported in a box.
  bool started = engine::StartGameProgram(*process_);
  exiting_ = true;
  StopEngine();
  platform::ExitNow(started ? 0 : core::kExitFailed);
}

}  // namespace ui::win32
