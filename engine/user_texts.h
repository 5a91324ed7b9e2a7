// Texts that the launcher says when something goes wrong and about a
// download's progress, added after installations received their text
// tables: each key has an English text that is used while the installed
// launcher_table.ini lacks the key. Sizes are in binary units (KiB, MiB).
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct UserText {
  const char* key;
  const char* fallback;  // a format where the key's text is one
};

// The game program and the system's reason.
inline constexpr UserText kGameStartFailed{"GameStartFailed",
                                           "The game %s could not be started: %s"};
// What is wrong with the configuration (the file and what it lacks).
inline constexpr UserText kBadConfig{"BadConfig", "The launcher's configuration can't be used: %s"};
// The address the file came from.
inline constexpr UserText kNotPatchInfo{
    "NotPatchInfo",
    "The file from %s is not the update information file. Please tell the game's publisher."};
// The published launcher version and the installed one.
inline constexpr UserText kNoLauncherAddress{
    "NoLauncherAddress",
    "The server publishes launcher version %s (this one is %s), but no address to fetch it "
    "from is set (NewLauncher)."};
// The setting's name and its value.
inline constexpr UserText kUnusableAddress{"UnusableAddress",
                                           "The address of %s can't be used: %s"};
// The patch's target version and the version that stays installed.
inline constexpr UserText kPatchFailed{
    "PatchFailed", "The patch to version %s could not be applied. The game stays at version %s."};
// The new launcher's version.
inline constexpr UserText kSelfUpdateFailed{
    "SelfUpdateFailed", "The new launcher (version %s) could not take over. This launcher stays."};
inline constexpr UserText kUpdateIncomplete{"UpdateIncomplete", "The update did not complete."};
// The installed game version and the line's value.
inline constexpr UserText kPatchLineBad{"PatchLineBad",
                                        "The patch list line for version %s can't be read: %s"};
// The patch information file and the key whose version isn't of the safe
// form (letters, digits, ".", "-", "_").
inline constexpr UserText kUnsafeVersion{
    "UnsafeVersion",
    "The update information %s holds an unusable version under %s: a version may hold only "
    "letters, digits and the characters . - _ (dot, hyphen, underscore). Nothing was changed."};
// The installation folder whose path can't be handed to a new launcher.
inline constexpr UserText kInstallPathUnusable{
    "InstallPathUnusable",
    "The launcher can't update itself in the folder %s, because its path holds a double quote "
    "(\"). Move the game to a folder without one and start it again."};
// The size still to come and the time still to go.
inline constexpr UserText kProgressDetail{"ProgressDetail", "%s left, about %s to go"};

// A size given in KiB as "512 KiB", "12.3 MiB" or "1.5 GiB".
std::string SizeText(int64_t kib);
// A duration as "42 s", "3:05" or "1:02:03"; "?" when negative (unknown).
std::string DurationText(int64_t seconds);
// "ProgressDetail" for `remaining_kib` still to come at `rate_bytes` a
// second: "12.3 MiB left, about 0:42 to go" (the time "?" while the rate is
// 0 and something is left).
std::string ProgressDetailText(int64_t remaining_kib, int64_t rate_bytes);

// The text of `text.key` in the loaded table, or its English fallback when
// the table lacks the key. Any thread.
std::string GetText(const UserText& text);

}  // namespace engine
