// The codec on the real libraries, cross-checked against independent
// encoders made to run at test time: Python's lzma module and liblzma for raw
// LZMA1 streams, busybox's lzop applet for LZO1X blocks.
#include "pack/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

// With "make DIR NAME...", writes the named payloads and their packed forms:
//   NAME.bin, NAME.lzma (no end marker), NAME.lzma_eopm (end marker),
//   NAME.lzo1, NAME.lzo3 (busybox lzop -1 and -3, for text and mixed);
// with "check DIR NAME..." decodes NAME.ours with liblzma instead.
constexpr const char kGenerator[] = R"PY(
import ctypes, lzma, os, random, subprocess, sys, tempfile

FILTERS = [{"id": lzma.FILTER_LZMA1, "lc": 3, "lp": 0, "pb": 2, "dict_size": 16 << 20}]

class LzmaOptions(ctypes.Structure):
    _fields_ = [("dict_size", ctypes.c_uint32), ("preset_dict", ctypes.c_void_p),
                ("preset_dict_size", ctypes.c_uint32), ("lc", ctypes.c_uint32),
                ("lp", ctypes.c_uint32), ("pb", ctypes.c_uint32), ("mode", ctypes.c_int),
                ("nice_len", ctypes.c_uint32), ("mf", ctypes.c_int), ("depth", ctypes.c_uint32),
                ("ext_flags", ctypes.c_uint32), ("ext_size_low", ctypes.c_uint32),
                ("ext_size_high", ctypes.c_uint32), ("reserved_int4", ctypes.c_uint32),
                ("reserved_enum", ctypes.c_int * 4), ("reserved_ptr", ctypes.c_void_p * 2)]

class LzmaFilter(ctypes.Structure):
    _fields_ = [("id", ctypes.c_uint64), ("options", ctypes.c_void_p)]

def lzma_without_marker(data):
    # The lzma module always ends raw LZMA1 with a marker; liblzma's LZMA1EXT
    # filter with the size given leaves it out.
    lib = ctypes.CDLL("liblzma.so.5")
    opts = LzmaOptions()
    assert lib.lzma_lzma_preset(ctypes.byref(opts), 6) == 0
    opts.dict_size, opts.lc, opts.lp, opts.pb = 16 << 20, 3, 0, 2
    opts.ext_size_low, opts.ext_size_high = len(data) & 0xFFFFFFFF, len(data) >> 32
    chain = (LzmaFilter * 2)(LzmaFilter(0x4000000000000002, ctypes.addressof(opts)),
                             LzmaFilter(2**64 - 1, None))
    out = ctypes.create_string_buffer(len(data) + len(data) // 2 + 1024)
    pos = ctypes.c_size_t(0)
    rc = lib.lzma_raw_buffer_encode(chain, None, data, ctypes.c_size_t(len(data)), out,
                                    ctypes.byref(pos), ctypes.c_size_t(len(out)))
    assert rc == 0, rc
    return out.raw[:pos.value]

def lzop_block(data, level):
    # One LZO1X block out of busybox lzop's file format.
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "in")
        with open(path, "wb") as f:
            f.write(data)
        raw = subprocess.run(["busybox", "lzop", "-c", "-%d" % level, path],
                             check=True, stdout=subprocess.PIPE).stdout
    be = lambda at, n: int.from_bytes(raw[at:at + n], "big")
    assert raw[:9] == b"\x89LZO\x00\r\n\x1a\n"
    version, at = be(9, 2), 13
    if version >= 0x0940: at += 2
    at += 1  # method
    if version >= 0x0940: at += 1  # level
    flags = be(at, 4); at += 4
    if flags & 0x800: at += 4  # filter
    at += 8  # mode, mtime
    if version >= 0x0940: at += 4
    at += 1 + raw[at] + 4  # name, header checksum
    assert not flags & 0x40
    unpacked, packed = be(at, 4), be(at + 4, 4); at += 8
    at += 4 * bool(flags & 1) + 4 * bool(flags & 0x100)
    assert unpacked == len(data) and packed < unpacked, "not one compressed block"
    at += 4 * bool(flags & 2) + 4 * bool(flags & 0x200)
    assert be(at + packed, 4) == 0, "more than one block"
    return raw[at:at + packed]

def payloads():
    rnd = random.Random(1321)
    words = [b"pack", b"archive", b"launcher", b"patch", b"\x00\x01\x02", b"zemra", b" ", b"\n"]
    mixed = bytearray()
    while len(mixed) < 200000:
        mixed += rnd.choice(words) if rnd.random() < 0.9 else bytes([rnd.randrange(256)])
    yield "text", (b"The quick brown fox jumps over the lazy dog. " * 2000)[:70000]
    yield "mixed", bytes(mixed[:200000])
    yield "noise", random.Random(50000).randbytes(50000)
    yield "zeros", bytes(1 << 20)
    yield "tiny", b"A"

def make(folder, wanted):
    for name, data in payloads():
        if name not in wanted:
            continue
        open(os.path.join(folder, name + ".bin"), "wb").write(data)
        open(os.path.join(folder, name + ".lzma"), "wb").write(lzma_without_marker(data))
        open(os.path.join(folder, name + ".lzma_eopm"), "wb").write(
            lzma.compress(data, format=lzma.FORMAT_RAW, filters=FILTERS))
        if name in ("text", "mixed"):
            for level in (1, 3):
                open(os.path.join(folder, "%s.lzo%d" % (name, level)), "wb").write(
                    lzop_block(data, level))

def check(folder, names):
    # Decodes our own encoder's streams with liblzma: prints one line a name.
    for name in names:
        packed = open(os.path.join(folder, name + ".ours"), "rb").read()
        want = open(os.path.join(folder, name + ".bin"), "rb").read()
        got = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=FILTERS).decompress(packed)
        print(name, "ok" if got == want else "differs")

if sys.argv[1] == "make":
    make(sys.argv[2], sys.argv[3:])
else:
    check(sys.argv[2], sys.argv[3:])
)PY";

bool RunShell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// An output area with a guard after `capacity` bytes to catch overruns
// (AddressSanitizer catches them too; this holds without it).
struct OutputArea {
  static constexpr size_t kGuard = 64;
  explicit OutputArea(size_t capacity) : capacity(capacity), bytes(capacity + kGuard, 0xCD) {}
  bool GuardIntact() const {
    for (size_t i = capacity; i < bytes.size(); ++i) {
      if (bytes[i] != 0xCD) return false;
    }
    return true;
  }
  std::vector<uint8_t> Produced(size_t length) const {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)};
  }
  size_t capacity;
  std::vector<uint8_t> bytes;
};

class CodecTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir();
    folder_->WriteFile("codec_gen.py", kGenerator);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    pack::InitCodec();
    platform::SetBoxHandler(
        [this](std::string_view text, std::string_view, platform::Buttons, const void*) {
          reports_.emplace_back(text);
          return platform::Answer::kYes;
        });
  }
  void TearDown() override { platform::SetBoxHandler(nullptr); }

  // Makes the named payloads' files (once per process: each costs an
  // encoder run).
  static void Need(std::initializer_list<const char*> names) {
    std::string missing;
    for (const char* name : names) {
      if (made_.insert(name).second) missing += std::string(" ") + name;
    }
    if (missing.empty()) return;
    ASSERT_TRUE(
        RunShell("python3 " + folder_->Sub("codec_gen.py") + " make " + folder_->path() + missing))
        << "the generator script failed";
  }

  static std::vector<uint8_t> Load(const std::string& name) {
    return Bytes(ReadFileOrEmpty(folder_->Sub(name)));
  }

  // Runs one unpack job into `area`.
  pack::CodecJob Unpack(int32_t method, const std::vector<uint8_t>& input, OutputArea* area) {
    pack::CodecJob job;
    job.method = method;
    job.source = input.data();
    job.destination = area->bytes.data();
    job.stored_length = static_cast<uint32_t>(input.size());
    job.capacity = static_cast<uint32_t>(area->capacity);
    job.input_length = static_cast<uint32_t>(input.size());
    job.output_length = job.capacity;
    pack::RunCodec(method, &job);
    return job;
  }

  // The code of the one LZO report seen, or 0 when there was none.
  int ReportedCode() {
    if (reports_.size() != 1) return reports_.empty() ? 0 : 1000;
    const std::string prefix = "MiniLzo decompression failed: ";
    EXPECT_EQ(reports_[0].compare(0, prefix.size(), prefix), 0) << reports_[0];
    return std::atoi(reports_[0].c_str() + prefix.size());
  }

  static TempDir* folder_;
  static std::set<std::string> made_;
  std::vector<std::string> reports_;
};

TempDir* CodecTest::folder_ = nullptr;
std::set<std::string> CodecTest::made_;

TEST_F(CodecTest, PropertiesComeFromTheLevelFiveEncoderAndStaySet) {
  ASSERT_NO_FATAL_FAILURE(Need({"text"}));
  const uint8_t expected[5] = {0x5D, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(std::memcmp(pack::LzmaProperties(), expected, 5), 0);
  pack::InitCodec();
  EXPECT_EQ(std::memcmp(pack::LzmaProperties(), expected, 5), 0);
  std::vector<uint8_t> input = Load("text.lzma");
  OutputArea area(70000);
  EXPECT_TRUE(Unpack(pack::kMethodLzma, input, &area).success);
}

TEST_F(CodecTest, LzmaStreamsOfAnotherEncoderDecodeExactly) {
  ASSERT_NO_FATAL_FAILURE(Need({"text", "mixed", "noise", "zeros", "tiny"}));
  for (const char* name : {"text", "mixed", "noise", "zeros", "tiny"}) {
    std::vector<uint8_t> want = Load(std::string(name) + ".bin");
    for (const char* form : {".lzma", ".lzma_eopm"}) {
      SCOPED_TRACE(std::string(name) + form);
      std::vector<uint8_t> input = Load(name + std::string(form));
      OutputArea area(want.size());
      pack::CodecJob job = Unpack(pack::kMethodLzma, input, &area);
      EXPECT_TRUE(job.success);
      EXPECT_EQ(job.output_length, want.size());
      EXPECT_EQ(area.Produced(want.size()), want);
      EXPECT_TRUE(area.GuardIntact());
    }
  }
  EXPECT_TRUE(reports_.empty());
}

// Every way a stream and its record can disagree.
TEST_F(CodecTest, LzmaAcceptsLeftoverInputAndRejectsShortInputOrOutput) {
  ASSERT_NO_FATAL_FAILURE(Need({"mixed"}));
  struct Case {
    const char* label;
    const char* file;
    int input_delta;     // bytes added (garbage) or cut from the stream
    int capacity_delta;  // bytes added to or taken from the unpacked length
    bool success;
    int produced_delta;  // output_length relative to the unpacked length
  };
  const Case cases[] = {
      {"bytes after the stream", ".lzma", 16, 0, true, 0},
      {"bytes after the end marker", ".lzma_eopm", 16, 0, true, 0},
      {"stream cut by one byte", ".lzma", -1, 0, false, 0},
      {"stream cut in half", ".lzma", -10000, 0, false, 0},
      {"marker stream cut before its marker", ".lzma_eopm", -7, 0, false, 0},
      {"capacity one more, no marker", ".lzma", 0, 1, false, 0},
      {"capacity one more, end marker", ".lzma_eopm", 0, 1, false, 0},
      {"capacity 1024 more, end marker", ".lzma_eopm", 0, 1024, false, 0},
      // Finish-any: a record that understates the length gets its prefix.
      {"capacity one less", ".lzma", 0, -1, true, -1},
  };
  std::vector<uint8_t> want = Load("mixed.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> input = Load(std::string("mixed") + c.file);
    if (c.input_delta > 0) input.insert(input.end(), c.input_delta, 0xA5);
    if (c.input_delta < 0) {
      input.resize(input.size() - std::min<size_t>(input.size(), -c.input_delta));
    }
    OutputArea area(want.size() + c.capacity_delta);
    pack::CodecJob job = Unpack(pack::kMethodLzma, input, &area);
    EXPECT_EQ(job.success, c.success);
    EXPECT_TRUE(area.GuardIntact());
    if (c.success) {
      ASSERT_EQ(job.output_length, want.size() + c.produced_delta);
      EXPECT_EQ(area.Produced(job.output_length),
                std::vector<uint8_t>(want.begin(), want.begin() + job.output_length));
    }
    if (std::string(c.file) == ".lzma_eopm" && c.capacity_delta > 0) {
      // The end marker stops the decoder: the text is complete, the job not.
      EXPECT_EQ(job.output_length, want.size());
      EXPECT_EQ(area.Produced(want.size()), want);
    }
  }
  EXPECT_TRUE(reports_.empty()) << "LZMA failures show nothing";
}

TEST_F(CodecTest, LzmaInputShorterThanFiveBytesFails) {
  ASSERT_NO_FATAL_FAILURE(Need({"tiny"}));
  std::vector<uint8_t> stream = Load("tiny.lzma");
  for (size_t length = 0; length < 5; ++length) {
    std::vector<uint8_t> input(stream.begin(), stream.begin() + length);
    OutputArea area(1);
    EXPECT_FALSE(Unpack(pack::kMethodLzma, input, &area).success) << length;
  }
}

TEST_F(CodecTest, LzoBlocksOfAnotherEncoderDecodeWithBothMethods) {
  ASSERT_NO_FATAL_FAILURE(Need({"text", "mixed"}));
  for (const char* name : {"text", "mixed"}) {
    std::vector<uint8_t> want = Load(std::string(name) + ".bin");
    for (const char* level : {".lzo1", ".lzo3"}) {
      std::vector<uint8_t> input = Load(name + std::string(level));
      ASSERT_GE(input.size(), 3u);
      EXPECT_EQ(std::vector<uint8_t>(input.end() - 3, input.end()),
                (std::vector<uint8_t>{0x11, 0x00, 0x00}));
      for (int32_t method : {pack::kMethodLzo, pack::kMethodLzoAlt}) {
        SCOPED_TRACE(std::string(name) + level + " method " + std::to_string(method));
        OutputArea area(want.size());
        pack::CodecJob job = Unpack(method, input, &area);
        EXPECT_TRUE(job.success);
        EXPECT_EQ(job.output_length, want.size());
        EXPECT_EQ(area.Produced(want.size()), want);
        EXPECT_TRUE(area.GuardIntact());
      }
    }
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(CodecTest, BrokenLzoBlocksFailWithTheLibrarysCode) {
  ASSERT_NO_FATAL_FAILURE(Need({"text", "mixed"}));
  struct Case {
    const char* label;
    int input_delta;
    int capacity_delta;
    size_t corrupt_at;  // 0: none; else byte index from the end, set to 0xFF
    int code;           // expected in the report; 0 means any negative code
  };
  const Case cases[] = {
      {"one byte more", 1, 0, 0, -8},
      {"one byte cut from the marker", -1, 0, 0, -4},
      {"cut in half", -30000, 0, 0, -4},
      {"capacity one short", 0, -1, 0, -5},
      {"capacity far short", 0, -100000, 0, -5},
      {"capacity one more", 0, 1, 0, -12},
      {"marker damaged", 0, 0, 2, 0},
  };
  std::vector<uint8_t> want = Load("mixed.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    reports_.clear();
    std::vector<uint8_t> input = Load("mixed.lzo3");
    if (c.input_delta > 0) input.insert(input.end(), c.input_delta, 0x00);
    if (c.input_delta < 0) input.resize(input.size() + c.input_delta);
    if (c.corrupt_at > 0) input[input.size() - c.corrupt_at] = 0xFF;
    OutputArea area(want.size() + c.capacity_delta);
    pack::CodecJob job = Unpack(pack::kMethodLzo, input, &area);
    EXPECT_FALSE(job.success);
    EXPECT_TRUE(area.GuardIntact());
    EXPECT_LE(job.output_length, area.capacity);
    int code = ReportedCode();
    if (c.code != 0) {
      EXPECT_EQ(code, c.code);
    } else {
      EXPECT_LT(code, 0);
    }
  }
  // The report shows the format's text with the number filled in.
  reports_.clear();
  errno = ENOENT;
  std::vector<uint8_t> input = Load("text.lzo1");
  input.push_back(0);
  OutputArea area(70000);
  Unpack(pack::kMethodLzoAlt, input, &area);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].rfind("MiniLzo decompression failed: -8\n", 0), 0u) << reports_[0];
  EXPECT_EQ(reports_[0].find("SystemCode"), std::string::npos) << "no stale system error";
}

TEST_F(CodecTest, MethodsWithoutADecoderLeaveTheJobAlone) {
  ASSERT_NO_FATAL_FAILURE(Need({"text"}));
  std::vector<uint8_t> input = Load("text.lzo1");
  for (int32_t method : {-1, 0, 1, 5, 7, 255}) {
    OutputArea area(70000);
    pack::CodecJob job = Unpack(method, input, &area);
    EXPECT_FALSE(job.success) << method;
    EXPECT_EQ(job.output_length, 70000u);
    EXPECT_EQ(job.method, method);
    EXPECT_EQ(area.bytes[0], 0xCD) << "nothing written";
  }
  EXPECT_TRUE(reports_.empty());
}

// Packing: our blocks are read back by us and, for LZMA, by liblzma.
TEST_F(CodecTest, PackedBlocksReadBackAndIncompressibleInputIsStored) {
  ASSERT_NO_FATAL_FAILURE(Need({"text", "mixed", "noise", "tiny"}));
  std::string names;
  for (const char* name : {"text", "mixed", "noise", "tiny"}) {
    std::vector<uint8_t> data = Load(std::string(name) + ".bin");
    for (int32_t method : {pack::kMethodLzo, pack::kMethodLzma}) {
      SCOPED_TRACE(std::string(name) + " method " + std::to_string(method));
      OutputArea packed(data.size() * 2 + 64);
      pack::CodecJob job;
      job.method = method;
      job.direction = 1;
      job.source = data.data();
      job.destination = packed.bytes.data();
      job.capacity = static_cast<uint32_t>(packed.capacity);
      job.input_length = static_cast<uint32_t>(data.size());
      pack::RunCodec(method, &job);
      ASSERT_TRUE(job.success);
      EXPECT_TRUE(packed.GuardIntact());
      std::vector<uint8_t> block = packed.Produced(job.output_length);
      bool incompressible = std::string(name) == "noise" || std::string(name) == "tiny";
      EXPECT_EQ(job.method, incompressible ? pack::kMethodStored : method);
      if (job.method == pack::kMethodStored) {
        EXPECT_EQ(block, data);
        continue;
      }
      EXPECT_LT(block.size(), data.size());
      OutputArea back(data.size());
      EXPECT_TRUE(Unpack(method, block, &back).success);
      EXPECT_EQ(back.Produced(data.size()), data);
      if (method == pack::kMethodLzma) {
        folder_->WriteFile(std::string(name) + ".ours", std::string(block.begin(), block.end()));
        names += std::string(" ") + name;
      }
    }
  }
  std::string script = folder_->Sub("codec_gen.py");
  std::string result = folder_->Sub("check.txt");
  ASSERT_TRUE(RunShell("python3 " + script + " check " + folder_->path() + names + " > " + result));
  EXPECT_EQ(ReadFileOrEmpty(result), "text ok\nmixed ok\n");
}

TEST_F(CodecTest, PackingIntoATightAreaStoresOrFails) {
  ASSERT_NO_FATAL_FAILURE(Need({"text", "noise"}));
  std::vector<uint8_t> noise = Load("noise.bin");
  std::vector<uint8_t> text = Load("text.bin");
  auto run_pack = [](int32_t method, const std::vector<uint8_t>& data, OutputArea* area) {
    pack::CodecJob job;
    job.method = method;
    job.direction = 1;
    job.source = data.data();
    job.destination = area->bytes.data();
    job.capacity = static_cast<uint32_t>(area->capacity);
    job.input_length = static_cast<uint32_t>(data.size());
    pack::RunCodec(method, &job);
    return job;
  };
  for (int32_t method : {pack::kMethodLzo, pack::kMethodLzma}) {
    OutputArea roomy(text.size());
    const size_t packed = run_pack(method, text, &roomy).output_length;
    struct Case {
      const std::vector<uint8_t>* data;
      size_t capacity;
      bool success;
      int32_t method_after;
    };
    const Case cases[] = {
        {&noise, noise.size(), true, pack::kMethodStored},  // doesn't pack: stored
        {&noise, noise.size() - 1, false, method},          // neither form fits
        {&text, packed, true, method},                      // the block just fits
        {&text, packed - 1, false, method},                 // neither form fits
    };
    for (const Case& c : cases) {
      SCOPED_TRACE("method " + std::to_string(method) + " capacity " + std::to_string(c.capacity));
      OutputArea area(c.capacity);
      pack::CodecJob job = run_pack(method, *c.data, &area);
      EXPECT_EQ(job.success, c.success);
      EXPECT_EQ(job.method, c.method_after);
      EXPECT_TRUE(area.GuardIntact());
      if (c.success) {
        size_t expected = c.method_after == pack::kMethodStored ? c.data->size() : packed;
        EXPECT_EQ(job.output_length, expected);
      }
    }
  }
  EXPECT_TRUE(reports_.empty());
}

}  // namespace
