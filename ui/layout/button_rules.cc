// The picture buttons' state and command rules.
#include "ui/layout/button_rules.h"

#include "ui/layout/layout.h"

namespace ui::layout {

ButtonState ChooseButtonState(bool enabled, bool down, bool hover) {
  if (!enabled) return ButtonState::kDisabled;
  if (down) return ButtonState::kPressed;
  if (hover) return ButtonState::kHover;
  return ButtonState::kNormal;
}

uint32_t ClickedButton(uint64_t command) {
  constexpr uint32_t kClicked = 0;
  constexpr uint32_t kDoubleClicked = 5;
  uint32_t code = static_cast<uint32_t>(command >> 16) & 0xFFFF;
  if (code != kClicked && code != kDoubleClicked) return 0;
  uint32_t id = static_cast<uint32_t>(command & 0xFFFF);
  return id == kMinimiseId || id == kStartId || id == kCloseId ? id : 0;
}

}  // namespace ui::layout
