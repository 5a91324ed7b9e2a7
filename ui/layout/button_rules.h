// The picture buttons' rules, shared by both windows: which picture a
// button shows, and which button a WM_COMMAND names.
#pragma once

#include <cstdint>

namespace ui::layout {

enum class ButtonState { kNormal, kHover, kPressed, kDisabled };

// Disabled when disabled (even under the pointer), else pressed while held
// down, else hover while the pointer is over it, else normal.
ButtonState ChooseButtonState(bool enabled, bool down, bool hover);

// The button a WM_COMMAND's first parameter clicks (or double-clicks, which
// counts as one click): kMinimiseId, kStartId or kCloseId from its low 16
// bits; 0 for any other control or notification code.
uint32_t ClickedButton(uint64_t command);

}  // namespace ui::layout
