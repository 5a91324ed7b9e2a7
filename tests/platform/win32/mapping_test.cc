// Mappings on Windows, where the system itself refuses to map an empty file
// or past a file's end: the layer says no instead of handing out a view.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Win32MappingTest, EmptyFilesAndViewsPastTheEndAreRefused) {
  testing_support::TempDir dir;
  platform::File empty = platform::OpenFile(dir.WriteFile("empty", ""), platform::Access::kRead,
                                            platform::Disposition::kOpenExisting);
  ASSERT_TRUE(empty.valid());
  platform::MappedView view;
  EXPECT_FALSE(view.Map(empty, 0, 1));
  EXPECT_EQ(view.data(), nullptr);
  platform::File small = platform::OpenFile(dir.WriteFile("small", "abc"), platform::Access::kRead,
                                            platform::Disposition::kOpenExisting);
  EXPECT_FALSE(view.Map(small, 0, 4));
  ASSERT_TRUE(view.Map(small, 0, 3));
  EXPECT_EQ(view.data()[2], 'c');
}

}  // namespace
