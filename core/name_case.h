// Comparing file names without regard to letter case, the way Windows' file
// systems do, so that a patch made on Windows finds the same installed files
// on a system whose file names keep their case.
#pragma once

#include <string>
#include <string_view>

namespace core {

// The upper-case form of one UTF-16 code unit: its simple uppercase mapping
// in Unicode where that capital lower-cases back to the unit (so final sigma,
// dotless i and the like stay as they are), as Windows' own table has it
// (made by core/make_name_case.py). Surrogates and units without a mapping
// are returned as they are.
char16_t UpperNameUnit(char16_t unit);

// The key under which a file name (UTF-8) is compared without regard to
// case: two names are the same to the file systems of Windows exactly when
// their keys are equal. Each UTF-16 code unit of the name is upper-cased by
// UpperNameUnit, with no normalisation; characters outside the Basic
// Multilingual Plane stay as they are. Bytes that are not valid UTF-8 stay
// as they are, so such a name matches only itself apart from ASCII letters.
std::string NameCaseKey(std::string_view name);

}  // namespace core
