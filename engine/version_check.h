// The rules of the patch information file that don't need an engine: the
// game version order, one entry of the patch list, and the patch address.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// True when the installed game version `local` sorts before `latest`: the
// texts compared unit by unit as UTF-16, not as numbers (1.0.10 sorts
// before 1.0.9).
bool GameVersionBefore(std::string_view local, std::string_view latest);

// Splits a patch list value "target [digest]" into the target version and
// the digest (trimmed; the digest lower-cased, possibly empty). False when
// the value is empty or lacks "[" or a "]" after it.
bool ParsePatchEntry(std::string_view value, std::string* target, std::string* digest);

// True when a version read from the patch information file can be used:
// it holds nothing but ASCII letters, digits, ".", "-" and "_" (the empty
// text, a missing key, included). Anything else could change the meaning of
// a command line or an address that the version goes into.
bool IsSafeVersion(std::string_view version);

// url + prefix + "(" + from + "-" + to + ")." + suffix, as a download list
// (the mirror list form that SplitList reads): a `url` that lists mirrors
// (comma-separated) gives that address on each mirror. Each item is built
// from its mirror and the name alone: a '"' in it is written as %22 and an
// item holding a comma is quoted, so no text of one item can split it or
// join it to the next. Without commas or quotes: the plain address.
std::string BuildPatchUrl(std::string_view url, std::string_view prefix, std::string_view from,
                          std::string_view to, std::string_view suffix);

}  // namespace engine
