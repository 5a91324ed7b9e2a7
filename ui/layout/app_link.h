// Links of the form app:... on the launcher's page are commands for the
// window, not navigations. Shared by both windows; no toolkit types.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// True when `url` begins with "app:" in any letter case.
bool IsAppLink(std::string_view url);

// Splits the text after "app:": the number is its leading decimal integer
// (leading blanks and a sign allowed, 0 without digits, clamped to int);
// the command text is everything after the first "@", or " " without one.
void ParseAppLink(std::string_view rest, int* number, std::string* text);

}  // namespace ui
