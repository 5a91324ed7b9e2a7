// The app: link rules.
#include "ui/layout/app_link.h"

#include <climits>

namespace ui {

bool IsAppLink(std::string_view url) {
  static constexpr std::string_view kScheme = "app:";
  if (url.size() < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

void ParseAppLink(std::string_view rest, int* number, std::string* text) {
  size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || (rest[i] >= '\t' && rest[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) negative = rest[i++] == '-';
  long long value = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (rest[i] - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  *number = static_cast<int>(value);
  size_t at = rest.find('@');
  *text = at == std::string_view::npos ? std::string(" ") : std::string(rest.substr(at + 1));
}

}  // namespace ui
