// The one rule that names a download's file, for every kind of address.
#include "net/local_name.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(LocalNameTest, EveryKindOfAddress) {
  const struct {
    const char* address;
    const char* name;
  } cases[] = {
      {"http://h/dir/patchinfo.ini", "patchinfo.ini"},
      {"http://h:8080/Dir/Patch.EPK", "Patch.EPK"},
      {"http://h/patch info.ini", "patch info.ini"},
      {"http://h/patch%20info.ini", "patch info.ini"},
      {"http://h/p%C3%A4tch.ini", "p\xC3\xA4tch.ini"},
      {"http://h/p\xC3\xA4tch.ini", "p\xC3\xA4tch.ini"},
      {"http://h/bad\xFF.ini", "bad_.ini"},
      {"http://h/patch.ini#part", "patch.ini"},
      {"http://h/get?f=a/patch.ini", "get"},
      {"http://h/a/b.zip?x=1/2#y/z", "b.zip"},
      {"http://h/dir\\sub\\file.bin", "file.bin"},
      {"http://h/..%2F..%2Fetc%2Fpasswd", ".._.._etc_passwd"},
      {"http://h/a%3Ab%2A%3F%22%3C%3E%7C%00c", "a_b_______c"},
      {"http://h/100%25.bin", "100%.bin"},
      {"http://h/odd%zz%4", "odd%zz%4"},
      {"patchinfo.ini", "patchinfo.ini"},
      {"c:\\games\\patchinfo.ini", "patchinfo.ini"},
      // A list is named after its last item.
      {"http://a/x/first.ini, http://b/y/last.ini ,", "last.ini"},
      {"\"http://a/p,1.ini\"", "p,1.ini"},
      // Nothing usable.
      {"", ""},
      {" , ,", ""},
      {"http://h/", ""},
      {"http://h", ""},
      {"http://h?x=1", ""},
      {"http://h/a/..", ""},
      {"http://h/%2E", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocalFileName(c.address), c.name) << c.address;
    EXPECT_EQ(LocalFilePath("out", c.address), *c.name ? std::string("out/") + c.name : "")
        << c.address;
  }
}

}  // namespace
}  // namespace net
