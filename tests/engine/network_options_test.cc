// The speed limit and proxy settings: launcher.ini's values, the
// environment's speed limit winning, and values that can't be read.
#include "engine/network_options.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace engine {
namespace {

TEST(NetworkOptionsTest, ParsesWholeKiBPerSecondAndRejectsTheRest) {
  const struct {
    const char* text;
    bool ok;
    uint64_t kbps;
  } cases[] = {
      {"0", true, 0},        {" 512 ", true, 512}, {"4194304", true, 4194304},
      {"4194305", false, 0}, {"", false, 0},       {"-1", false, 0},
      {"1.5", false, 0},     {"10k", false, 0},    {"99999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    uint64_t kbps = 7;
    EXPECT_EQ(ParseKBps(c.text, &kbps), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(kbps, c.kbps) << c.text;
    }
  }
}

TEST(NetworkOptionsTest, IniValuesApplyAndTheEnvironmentsLimitWins) {
  testing_support::TempDir dir;
  dir.WriteFile("launcher.ini",
                "[Launcher]\nPatchInfo=http://x/p.ini\nMaxDownloadKBps=300\n"
                "Proxy=http://proxy.example:3128\n");
  std::string ini = dir.Sub("launcher.ini");
  unsetenv("LAUNCHER_MAX_KBPS");
  net::DownloadSettings settings;
  ApplyNetworkOptions(ini, &settings);
  EXPECT_EQ(settings.max_bytes_per_second, 300u * 1024);
  EXPECT_EQ(settings.proxy, "http://proxy.example:3128");

  setenv("LAUNCHER_MAX_KBPS", "0", 1);
  settings = net::DownloadSettings();
  ApplyNetworkOptions(ini, &settings);
  EXPECT_EQ(settings.max_bytes_per_second, 0u);

  // An unreadable value changes nothing.
  setenv("LAUNCHER_MAX_KBPS", "fast", 1);
  settings.max_bytes_per_second = 5;
  ApplyNetworkOptions(ini, &settings);
  EXPECT_EQ(settings.max_bytes_per_second, 5u);
  unsetenv("LAUNCHER_MAX_KBPS");

  // Neither set: no limit and no proxy of the launcher's own.
  dir.WriteFile("plain.ini", "[Launcher]\nPatchInfo=http://x/p.ini\n");
  settings = net::DownloadSettings();
  ApplyNetworkOptions(dir.Sub("plain.ini"), &settings);
  EXPECT_EQ(settings.max_bytes_per_second, 0u);
  EXPECT_EQ(settings.proxy, "");
}

}  // namespace
}  // namespace engine
