// Fuzzes archive parsing, the patch walk and the archive writer: each input
// is opened, listed and verified as an archive, then applied as a patch to a
// small installation in a temporary folder that holds a valid archive at
// data/a.epk and the input itself at p.epk and data/t.epk; then a fixed,
// valid patch is applied that adds and replaces items in data/t.epk, so the
// writer meets every kind of damaged archive. Seeds (archives, patches and
// damaged installed archives) lie in fuzz/seeds-epk_fuzz:
//   build-fuzz/fuzz/epk_fuzz -dict=fuzz/epk_fuzz.dict CORPUS fuzz/seeds-epk_fuzz
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "pack/apply_patch.h"
#include "pack/epk_archive.h"
#include "pack/epk_builder.h"
#include "pack/epk_item_view.h"
#include "pack/epk_journal.h"
#include "pack/epk_report.h"
#include "pack/epk_verify.h"
#include "platform/message_box.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  fs::path root;
  std::string valid_archive;
  std::string fixed_patch;  // writes into data/t.epk
};

void WriteBytes(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

const Setup& GetSetup() {
  static const Setup setup = [] {
    Setup s;
    s.root = fuzz_support::ScratchDir("epk-fuzz");
    // Reports and boxes are answered at once: continue, ignore, give up.
    pack::SetReportHook([](std::string_view, std::initializer_list<core::FormatArg>) {});
    platform::SetBoxHandler(
        [](std::string_view, std::string_view, platform::Buttons buttons, const void*) {
          if (buttons == platform::Buttons::kYesNo) return platform::Answer::kYes;
          if (buttons == platform::Buttons::kAbortRetryIgnore) return platform::Answer::kIgnore;
          return platform::CancellingAnswer(buttons);
        });
    pack::EpkBuilder builder;
    std::string error;
    builder.AddFile("a.txt", "hello", 1, &error);
    builder.AddFile("ui\\b.txt", std::string(300, 'b'), 4, &error);
    builder.AddFile("ui\\c.txt", std::string(300, 'c'), 2, &error);
    fs::path valid = s.root / "valid.epk";
    builder.Write(valid.string(), &error);
    std::ifstream in(valid, std::ios::binary);
    s.valid_archive.assign(std::istreambuf_iterator<char>(in), {});
    // A table of count + 1 records instead of a full step keeps runs fast.
    pack::EpkHeader header;
    std::memcpy(&header, s.valid_archive.data(), sizeof(header));
    header.capacity = header.record_count + 1;
    header.file_end = header.table_offset + header.capacity * pack::kRecordBytes;
    std::memcpy(s.valid_archive.data(), &header, sizeof(header));
    s.valid_archive.resize(header.file_end);
    pack::EpkBuilder patch;
    patch.AddFile("data\\t.epk\\new.txt", "a new item", 1, &error);
    patch.AddFile("data\\t.epk\\a.txt", std::string(40, 'A'), 1, &error);
    patch.AddFile("data\\t.epk\\ui\\c.txt", std::string(700, 'C'), 4, &error);
    s.fixed_patch = (s.root / "fixed.epk").string();
    patch.Write(s.fixed_patch, &error);
    return s;
  }();
  return setup;
}

void ListTree(const pack::EpkArchive& archive, uint32_t parent, int depth,
              std::vector<uint32_t>* seen) {
  if (depth > 64 || seen->size() > 4096) return;
  std::vector<uint32_t> files, dirs;
  archive.ListChildFiles(parent, &files);
  archive.ListChildDirs(parent, &dirs);
  std::string path;
  for (uint32_t f : files) {
    archive.FullPath(f, &path);
    seen->push_back(f);
  }
  for (uint32_t d : dirs) {
    seen->push_back(d);
    ListTree(archive, d, depth + 1, seen);
  }
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Problems that the writer must never leave in an archive it changed (it
// refuses archives that have them before it writes).
bool WriterDamage(const std::string& problem) {
  for (const char* word :
       {"area", "out of hash order", "file end is not", "no unused record", "journal", "opened"}) {
    if (problem.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Setup& setup = GetSetup();
  fs::path patch = setup.root / "patch.epk";
  fs::path install = setup.root / "install";
  WriteBytes(patch, data, size);
  std::error_code ec;
  fs::remove_all(install, ec);
  fs::create_directories(install / "data");
  WriteBytes(install / "data" / "a.epk", setup.valid_archive.data(), setup.valid_archive.size());
  WriteBytes(install / "p.epk", data, size);
  WriteBytes(install / "data" / "t.epk", data, size);
  // The patch may replace the archive by a plain file (a new file, a new
  // inode); the hard link keeps showing what the archive writer left.
  fs::create_hard_link(install / "data" / "a.epk", install / "data" / "a.link", ec);

  {
    pack::EpkArchive archive;
    if (archive.OpenArchive(patch.string(), pack::OpenMode::kRead)) {
      std::vector<uint32_t> seen;
      ListTree(archive, 0, 0, &seen);
      for (int id = 0; id < archive.record_ids() && id < 256; ++id) {
        pack::CloseItem(pack::OpenItem(archive, id, 0, false));
        pack::CloseItem(pack::OpenItem(archive, id, 3, true));
      }
    }
  }
  std::vector<std::string> problems;
  pack::VerifyArchive(patch.string(), &problems);

  pack::ApplyContext context;
  pack::ApplyPatch(patch.string(), install.string(), context);
  // Whatever the patch held, the installed archive keeps a sound structure
  // (its items may be as damaged as the patch's were).
  problems.clear();
  if (pack::JournalExists((install / "data" / "a.epk").string())) __builtin_trap();
  pack::VerifyArchive((install / "data" / "a.link").string(), &problems, 1000);
  for (const std::string& p : problems) {
    if (p.find("header") != std::string::npos || p.find("table") != std::string::npos ||
        p.find("area") != std::string::npos || p.find("journal") != std::string::npos ||
        p.find("opened") != std::string::npos) {
      __builtin_trap();
    }
  }

  // The fixed patch into the input as an installed archive: refused whole,
  // or written into soundly.
  fs::path target = install / "data" / "t.epk";
  std::string before = ReadAll(target);
  pack::ApplyContext fixed_context;
  pack::ApplyPatch(setup.fixed_patch, install.string(), fixed_context);
  if (pack::JournalExists(target.string())) __builtin_trap();
  if (ReadAll(target) != before) {
    problems.clear();
    pack::VerifyArchive(target.string(), &problems, 1000);
    for (const std::string& p : problems) {
      if (WriterDamage(p)) __builtin_trap();
    }
  }
  return 0;
}
