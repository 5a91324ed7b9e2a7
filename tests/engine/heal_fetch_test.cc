// Where a repair looks for the manifest and its blobs.
#include "engine/heal_fetch.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(HealFetchTest, ManifestMirrorsResolveAgainstThePatchInformationsAddress) {
  const std::string info = "http://cdn.example/game/patchinfo.ini";
  struct Case {
    const char* list;
    const char* expected;
  } cases[] = {
      {"manifest-1.2.ini", "http://cdn.example/game/manifest-1.2.ini"},
      {"m/manifest-1.2.ini, /other/manifest-1.2.ini",
       "http://cdn.example/game/m/manifest-1.2.ini,http://cdn.example/other/manifest-1.2.ini"},
      {"https://b.example/x/manifest-1.2.ini,,../up.ini",
       "https://b.example/x/manifest-1.2.ini,http://cdn.example/up.ini"},
      {"\"http://c.example/a,b/manifest.ini\"", "\"http://c.example/a,b/manifest.ini\""},
      {"ftp://d.example/manifest.ini", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ManifestUrlList(info, c.list), c.expected) << c.list;
  }
}

TEST(HealFetchTest, BlobsLieInTheStoreBesideEachManifestMirror) {
  std::string sha(64, 'a');
  sha[0] = '3';
  sha[1] = 'f';
  EXPECT_EQ(
      BlobUrlList({"http://a.example/m/manifest-1.ini", "http://b.example/manifest-1.ini"}, sha),
      "http://a.example/m/store/3f/" + sha + ",http://b.example/store/3f/" + sha);
}

}  // namespace
}  // namespace engine
