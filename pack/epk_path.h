// Backslash paths inside archives and patches: splitting a patch path at its
// installed archive, joining components, and deciding whether a patch path
// may be used on disk at all.
#pragma once

#include <string>
#include <string_view>

namespace pack {

// Splits "data\map\s10.epk\ui\a.tga" after its first component that ends in
// ".epk" (any letter case) and has something before the dot: `archive` gets
// "data\map\s10.epk" as written, `inner` gets "ui\a.tga". Only the first 500
// bytes are looked at. False, with both outputs untouched, when no such
// component is followed by a backslash.
bool SplitArchivePath(std::string_view path, std::string* archive, std::string* inner);

// Appends `name` to `base` with one backslash between them and lower-cases
// "A" to "Z" in the whole result. A base of 258 bytes or more is refused:
// reports "TooLongFileName" with the base and returns false, `base` unchanged.
bool JoinPath(std::string* base, std::string_view name);

// True when a patch path may be used below the installation folder: it is
// not empty, and none of its backslash components is empty, ".", "..", or
// holds ":" or "/" (so it is relative and can't climb out).
bool IsSafeItemPath(std::string_view path);

// True when the text from the last "." of `path` is ".epk" in any case.
bool HasEpkExtension(std::string_view path);

// The text after the last backslash, or all of `path`.
std::string_view LastComponent(std::string_view path);

}  // namespace pack
