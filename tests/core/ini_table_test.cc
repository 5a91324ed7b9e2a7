// IniTable: every rule of the scan, the name hash, loading from files
// (including hostile ones), SplitList and TrimSpaces.
#include "core/ini_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "tests/support/box_recorder.h"
#include "tests/support/temp_dir.h"

namespace core {
namespace {

using testing_support::BoxRecorder;

const std::string kBom = "\xFF\xFE";

// UTF-16LE bytes with a byte-order mark of a UTF-8 text.
std::string Wide(std::string_view text) { return kBom + Utf8ToUtf16LeBytes(text); }

IniTable Load(const std::string& bytes) {
  IniTable table;
  EXPECT_TRUE(table.LoadText(bytes.data(), bytes.size()));
  return table;
}

// The value of `key` in `section`, or "<none>".
std::string Value(const IniTable& table, std::string_view section, std::string_view key) {
  const std::string* value = table.Find(section, key);
  return value ? "[" + *value + "]" : "<none>";
}

TEST(IniTableTest, NameHashIsCrc32OfUtf16Le) {
  EXPECT_EQ(NameHash("abc"), 0xAD957AB0u);
  EXPECT_EQ(NameHash16(u"abc"), 0xAD957AB0u);
  EXPECT_EQ(NameHash(""), 0u);
  EXPECT_EQ(NameHash(std::string("abc\0def", 7)), 0xAD957AB0u);  // up to the first U+0000
  EXPECT_NE(NameHash("Error"), NameHash("error"));
}

TEST(IniTableTest, ScanRules) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Key=Value\r\n", "", "Key", "[Value]"},
      {"Text = Hello world ; note\r\n", "", "Text", "[Hello world]"},
      {"a=b=c\r\n", "", "a=b", "[c]"},
      {"a=b=c\r\n", "", "a", "<none>"},
      {"Empty=\r\n", "", "Empty", "[]"},
      {"Spaces=   \r\n", "", "Spaces", "[   ]"},
      {"Tabs=\t a\tb \t\r\n", "", "Tabs", "[a b]"},
      {"\tKey\t=v\r\n", "", "Key", "[v]"},
      {"Text=Press [OK] now\r\nNext=1\r\n", "", "Text", "<none>"},
      {"Text=Press [OK] now\r\nNext=1\r\n", "OK", "Next", "[1]"},
      {"k=first\r\nk=second\r\n", "", "k", "[first]"},
      {"[s]\r\nk=1\r\n[t]\r\nk=2\r\n[s]\r\nk=3\r\nj=4\r\n", "s", "k", "[1]"},
      {"[s]\r\nk=1\r\n[t]\r\nk=2\r\n[s]\r\nk=3\r\nj=4\r\n", "s", "j", "[4]"},
      {"[ s ]\r\nk=1\r\n", " s ", "k", "[1]"},
      {"[ s ]\r\nk=1\r\n", "s", "k", "<none>"},
      {"[\ts]\r\nk=1\r\n", "\ts", "k", "[1]"},
      {"; Key=Value\r\n", "", "Key", "<none>"},
      {"=Value\r\n", "", "", "<none>"},
      {"Last=line", "", "Last", "[line]"},
      {"Unix=lf\nNext=2\n", "", "Next", "[2]"},
      {"Cr=a\rb\r\n", "", "Cr", "[a\rb]"},
      {"error=x\r\n", "", "Error", "<none>"},
      {"[s]\r\n[]\r\nk=1\r\n", "s", "k", "[1]"},
      {"[s]\r\n[open\r\nk=1\r\n", "s", "k", "[1]"},
      {"k=v ; [c] =x\r\n", "", "k", "[v]"},
      {"k=v]\r\n", "", "k", "[v]]"},
      {"k=a;b;c\r\n", "", "k", "[a]"},
      {"ke;y=v\r\n", "", "ke", "<none>"},
      {"[s]k=v\r\n", "s", "k", "<none>"},
      {"k=\xE4\xB8\xAD\xE6\x96\x87\r\n", "", "k", "[\xE4\xB8\xAD\xE6\x96\x87]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Value(Load(Wide(c.text)), c.section, c.key), c.expected);
  }
}

TEST(IniTableTest, FirstUnitIsTakenAsTheByteOrderMark) {
  auto bare = [](std::string_view text) { return Utf8ToUtf16LeBytes(text); };
  EXPECT_EQ(Value(Load(bare("Key=v\r\n")), "", "ey"), "[v]");
  EXPECT_EQ(Value(Load(bare("[s]\r\nKey=v\r\n")), "s", "Key"), "[v]");
  EXPECT_EQ(Value(Load(bare(";c\r\nKey=v\r\n")), "", "Key"), "[v]");
  EXPECT_EQ(Value(Load(bare("\r\nKey=v\r\n")), "", "Key"), "[v]");
  EXPECT_EQ(Value(Load(bare("=Key=v\r\n")), "", "Key"), "[v]");
}

TEST(IniTableTest, RecordsNamesAndKeepsTheFirstText) {
  IniTable table = Load(Wide("[Sec]\r\nKey=1\r\nKey=2\r\n"));
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.key_names().at(NameHash("Key")), "Key");
  EXPECT_EQ(table.section_names().at(NameHash("Sec")), "Sec");
  EXPECT_EQ(table.Find(NameHash("Sec"), NameHash("Key")), table.Find("Sec", "Key"));
}

TEST(IniTableTest, ZeroUnitCutsTheNameOrValueItStandsIn) {
  std::string text = std::string("k=ab\0cd\r\n", 9) + std::string("x\0y=1\r\n", 7) +
                     std::string("\0z=2\r\n", 6) + "after=3\r\n" + std::string("[\0s]\r\n", 6) +
                     "inside=4\r\n" + std::string("[t\0u]\r\n", 7) + "deep=5\r\n";
  IniTable table = Load(Wide(text));
  EXPECT_EQ(Value(table, "", "k"), "[ab]");
  EXPECT_EQ(Value(table, "", "x"), "[1]");
  EXPECT_EQ(Value(table, "", "after"), "[3]");
  EXPECT_EQ(Value(table, "", "inside"), "[4]");  // "[\0s]" counts as "[]"
  EXPECT_EQ(Value(table, "t", "deep"), "[5]");
  EXPECT_EQ(table.size(), 5u);  // "\0z=2" stored nothing
}

class IniFileTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir_;
  BoxRecorder boxes_;
};

TEST_F(IniFileTest, LoadsFilesAndReportsMissingOnes) {
  IniTable table;
  EXPECT_TRUE(table.LoadFile(dir_.WriteFile("t.ini", Wide("A=1\r\n[S]\r\nB=2"))));
  EXPECT_EQ(Value(table, "", "A"), "[1]");
  EXPECT_EQ(Value(table, "S", "B"), "[2]");
  EXPECT_TRUE(boxes_.boxes().empty());

  IniTable missing;
  EXPECT_FALSE(missing.LoadFile(dir_.Sub("none.ini")));
  auto shown = boxes_.boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.rfind("Couldn't open file : " + dir_.Sub("none.ini"), 0), 0u);
}

TEST_F(IniFileTest, HostileFilesLoadWithoutHarm) {
  std::string mb_line = "Long=" + std::string(1 << 20, 'x') + "\r\nAfter=1\r\n";
  std::string big;
  big.reserve(50u << 20);
  big = kBom;
  std::string block;
  for (int i = 0; i < 5000; ++i) block += "K" + std::to_string(i) + "=v\r\n";
  block = Utf8ToUtf16LeBytes(block);
  while (big.size() < (50u << 20)) big += block;
  big += Utf8ToUtf16LeBytes("Last=end");
  struct Case {
    const char* name;
    std::string bytes;
    size_t entries;
  } cases[] = {
      {"empty", "", 0},
      {"bom-only", kBom, 0},
      {"odd-size", kBom + "a", 0},
      {"no-bom", Utf8ToUtf16LeBytes("Key=v\r\nB=2\r\n"), 2},
      {"utf8",
       "\xEF\xBB\xBF"
       "AppName=Game\r\nError=E\r\n",
       0},
      {"zero-unit", Wide(std::string("A=x\0y\r\nB=2\r\n", 12)), 2},
      {"mb-line", Wide(mb_line), 2},
      {"mb-of-equals", Wide(std::string(1 << 20, '=') + "\r\nk=v\r\n"), 1},
      {"mb-of-pairs", Wide([] {
         std::string line;
         for (int i = 0; i < (1 << 19); ++i) line += "a=";
         return line + "v\r\n";
       }()),
       1},
      {"50mb", big, 5001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniTable table;
    EXPECT_TRUE(table.LoadFile(dir_.WriteFile(c.name, c.bytes)));
    EXPECT_EQ(table.size(), c.entries);
  }
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(IniFileTest, LargeFilesKeepEveryLine) {
  std::string mb_line = "Long=" + std::string(1 << 20, 'x') + "\r\nAfter=1\r\n";
  IniTable table;
  ASSERT_TRUE(table.LoadFile(dir_.WriteFile("line", Wide(mb_line))));
  EXPECT_EQ(table.Find("", "Long")->size(), size_t{1} << 20);
  EXPECT_EQ(Value(table, "", "After"), "[1]");
}

TEST(SplitListTest, Items) {
  using List = std::vector<std::string>;
  EXPECT_EQ(SplitList("a||b", '|'), (List{"a", "b"}));
  EXPECT_EQ(SplitList("\"x|y\"|z", '|'), (List{"x|y", "z"}));
  EXPECT_EQ(SplitList("", '|'), List{});
  EXPECT_EQ(SplitList("|||", '|'), List{});
  EXPECT_EQ(SplitList(",a, b,", ','), (List{"a", " b"}));
  EXPECT_EQ(SplitList("\"\"", ','), List{});
  EXPECT_EQ(SplitList(std::string("a|b\0|c", 6), '|'), (List{"a", "b"}));
  EXPECT_EQ(SplitList("web 1234", '|'), List{"web 1234"});
  // A quoted separator is kept wherever it stands in its item.
  EXPECT_EQ(SplitList("\",a\"", ','), List{",a"});
  EXPECT_EQ(SplitList("x,\"|\"|y", '|'), (List{"x,|", "y"}));
}

TEST(TrimSpacesTest, OnlySpacesGo) {
  struct Case {
    std::string in, out;
  } cases[] = {{"   ", ""}, {"  a b  ", "a b"}, {"\ta\t", "\ta\t"}, {"", ""}, {"x", "x"}};
  for (Case c : cases) {
    TrimSpaces(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

}  // namespace
}  // namespace core
