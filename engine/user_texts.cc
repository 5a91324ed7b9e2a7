// Texts with an English fallback for older text tables.
#include "engine/user_texts.h"

#include "core/launcher_table.h"

namespace engine {

std::string GetText(const UserText& text) {
  std::string found = core::GetText(text.key);
  std::string miss = std::string(text.key) + ":isn't in str_tab:";
  return found.rfind(miss, 0) == 0 ? std::string(text.fallback) : found;
}

}  // namespace engine
