// CPicButtion on Windows: an owner-drawn push button painted entirely from
// pictures, one per state (normal, hover, pressed, disabled), with hover
// tracking through TrackMouseEvent. Its window text is its accessible name
// and is not drawn. Window's thread only.
#pragma once

#include <windows.h>

#include <string>

#include "ui/layout/button_rules.h"
#include "ui/win32/picture.h"

namespace ui::win32 {

class CPicButtion {
 public:
  using State = layout::ButtonState;

  CPicButtion() = default;
  ~CPicButtion();
  CPicButtion(const CPicButtion&) = delete;
  CPicButtion& operator=(const CPicButtion&) = delete;

  // Creates the button as a visible child of `parent` with identifier `id`
  // at `rect`, reachable with Tab. False when the system refused.
  bool Create(HWND parent, int id, const RECT& rect, const std::wstring& name);
  // The picture of one state, drawn from the button's top-left corner at
  // `dpi` (stretched by dpi / 96). Not owned: it must outlive the button.
  // A null picture leaves that state unpainted.
  void SetPicture(State state, const Picture* picture);
  void SetDpi(int dpi) { dpi_ = dpi; }
  // The parent's background (drawn from the parent's origin, stretched by
  // dpi / 96 as the parent draws it), which shows through the see-through
  // pixels of the pictures. Not owned: it must outlive the button. Without
  // one those pixels show what the button's area held.
  void SetBackdrop(const Picture* backdrop) { backdrop_ = backdrop; }
  // Whether the focus frame is drawn (the dialog shows it once the
  // keyboard is used); redraws.
  void ShowFocus(bool show) {
    show_focus_ = show;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
  }

  // The picture painting would choose now, `down` being the pressed look
  // that the system reports while drawing.
  State CurrentState(bool down) const;
  bool hovered() const { return hover_; }
  HWND hwnd() const { return hwnd_; }

  // Paints the item the parent got in WM_DRAWITEM.
  void Draw(const DRAWITEMSTRUCT& item) const;

 private:
  static LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  // The backdrop's part under the button's item rectangle `r`.
  void DrawBackdrop(HDC dc, const RECT& r) const;
  void OnMouseMove();

  HWND hwnd_ = nullptr;
  WNDPROC original_ = nullptr;
  const Picture* pictures_[4] = {};
  const Picture* backdrop_ = nullptr;
  int dpi_ = layout::kBaseDpi;
  bool show_focus_ = false;
  bool tracking_ = false;
  bool hover_ = false;
};

}  // namespace ui::win32
