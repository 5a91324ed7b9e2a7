// CPicProgress on Windows: a child window that draws the progress bar by
// stretching the track picture over the whole bar and the fill picture
// over the part the position reaches (the rules of layout::ProgressModel).
// Its window text is its accessible name. Window's thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/layout/progress_model.h"
#include "ui/win32/picture.h"

namespace ui::win32 {

class CPicProgress {
 public:
  CPicProgress() = default;
  ~CPicProgress();
  CPicProgress(const CPicProgress&) = delete;
  CPicProgress& operator=(const CPicProgress&) = delete;

  // Creates the bar as a visible child of `parent` at `rect`; false when
  // the system refused.
  bool Create(HWND parent, const RECT& rect, const std::wstring& name);
  // Not owned: they must outlive the bar.
  void SetPictures(const Picture* track, const Picture* fill);
  // The range rules (see ProgressModel); neither redraws.
  void SetRange(int32_t n) { model_.SetRange(n); }
  void SetBounds(int32_t low, int32_t high) { model_.SetBounds(low, high); }
  // In range: the position changes, the bar is redrawn without erasing,
  // true. Otherwise nothing changes and false.
  bool SetPos(int32_t n);

  const layout::ProgressModel& model() const { return model_; }
  HWND hwnd() const { return hwnd_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void Paint(HDC dc) const;

  HWND hwnd_ = nullptr;
  const Picture* track_ = nullptr;
  const Picture* fill_ = nullptr;
  layout::ProgressModel model_;
};

}  // namespace ui::win32
