// Shared by the archive tests: building archives from a few items, patching
// their bytes to make damage, and recording the reports and boxes the
// archive code shows instead of showing them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "pack/epk_archive.h"
#include "pack/epk_builder.h"
#include "pack/epk_format.h"
#include "pack/epk_item_view.h"
#include "pack/epk_report.h"
#include "platform/message_box.h"
#include "tests/support/box_recorder.h"
#include "tests/support/temp_dir.h"

namespace pack_test {

// One item of a test archive: a directory when `dir`, else a file.
struct Entry {
  std::string path;
  std::string contents;
  int method = 1;
  bool dir = false;
};

inline std::string BuildArchive(const std::string& file, std::initializer_list<Entry> entries) {
  pack::EpkBuilder builder;
  std::string error;
  for (const Entry& e : entries) {
    bool ok = e.dir ? builder.AddDirectory(e.path, &error)
                    : builder.AddFile(e.path, e.contents, e.method, &error);
    EXPECT_TRUE(ok) << error;
  }
  EXPECT_TRUE(builder.Write(file, &error)) << error;
  return file;
}

inline pack::EpkHeader ReadHeader(const std::string& bytes) {
  pack::EpkHeader h{};
  std::memcpy(&h, bytes.data(), sizeof(h));
  return h;
}

inline void PutHeader(std::string* bytes, const pack::EpkHeader& h) {
  std::memcpy(bytes->data(), &h, sizeof(h));
}

inline pack::ItemRecord RecordAt(const std::string& bytes, uint32_t index) {
  pack::ItemRecord r{};
  std::memcpy(&r, bytes.data() + ReadHeader(bytes).table_offset + index * pack::kRecordBytes,
              sizeof(r));
  return r;
}

inline void PutRecord(std::string* bytes, uint32_t index, const pack::ItemRecord& r) {
  std::memcpy(bytes->data() + ReadHeader(*bytes).table_offset + index * pack::kRecordBytes, &r,
              sizeof(r));
}

// Index in the table of the record with `hash`, or -1.
inline int IndexOf(const std::string& bytes, uint32_t hash) {
  for (uint32_t i = 0; i < ReadHeader(bytes).record_count; ++i) {
    if (RecordAt(bytes, i).path_hash == hash) return static_cast<int>(i);
  }
  return -1;
}

// What a reader sees in the archive at `path`: every live file's full path
// and unpacked bytes ({"", "unreadable"} when it can't be opened).
inline std::map<std::string, std::string> ArchiveContents(const std::string& path) {
  std::map<std::string, std::string> items;
  pack::EpkArchive archive;
  if (!archive.OpenArchive(path, pack::OpenMode::kRead)) return {{"", "unreadable"}};
  for (int id = 0; id < archive.record_ids(); ++id) {
    if (!pack::IsLiveFile(archive.record(id))) continue;
    std::string name;
    archive.FullPath(archive.record(id).path_hash, &name);
    auto view = pack::OpenItem(archive, id, 0, false);
    items[name] =
        view ? std::string(reinterpret_cast<const char*>(view->current()), view->unpacked_length())
             : "undecodable";
  }
  return items;
}

// Records every ReportKey (by key) and answers every box from a script
// (default: Yes, Ignore, Cancel), for the life of the object.
class ReportRecorder {
 public:
  ReportRecorder() {
    pack::SetReportHook([this](std::string_view key, std::initializer_list<core::FormatArg> args) {
      std::string line(key);
      for (const core::FormatArg& a : args) {
        if (a.kind() == core::FormatArg::Kind::kText) line += " " + std::string(a.text());
      }
      reports.push_back(line);
    });
  }
  ~ReportRecorder() { pack::SetReportHook(nullptr); }
  // Keys only, in order.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const std::string& r : reports) keys.push_back(r.substr(0, r.find(' ')));
    return keys;
  }

  std::vector<std::string> reports;
  testing_support::BoxRecorder boxes{[](platform::Buttons buttons) {
    if (buttons == platform::Buttons::kYesNo) return platform::Answer::kYes;
    if (buttons == platform::Buttons::kAbortRetryIgnore) return platform::Answer::kIgnore;
    return platform::CancellingAnswer(buttons);
  }};
};

}  // namespace pack_test
