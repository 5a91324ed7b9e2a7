// The patch digest taken while the download writes the file: after fresh
// downloads, resumes, restarts from 0 and mirror switches it equals the
// digest of the file on disk, and the check then reads nothing; a file found
// complete on disk is read once instead.
#include <gtest/gtest.h>

#include <thread>

#include "engine/patch_digest.h"
#include "pack/md5.h"
#include "pack/sha256.h"
#include "platform/fault.h"
#include "tests/net/download_harness.h"
#include "tests/support/fault_http_server.h"

namespace engine {
namespace {

using testing_support::FaultConnection;
using testing_support::FaultHttpServer;
using testing_support::ReadFileOrEmpty;

constexpr size_t kBodyBytes = 300000;

// How the server (or servers) misbehave in one case.
enum class Script {
  kFresh,           // one whole 200 answer
  kStallThenRange,  // 100000 bytes, a stall, then a 206 for the rest
  kResetThenFull,   // 100000 bytes, a reset, then a 200 to the ranged request
  kMirrorSwitch,    // the first mirror stalls after 100000 bytes, the second serves a 206
};

struct Case {
  const char* name;
  Script script;
  // Bytes on disk before the download (an earlier run's part), "" for none.
  std::string on_disk;
  bool sha256;
};

void AnswerRange(FaultConnection& c, const std::string& request, const std::string& body) {
  int64_t from = FaultHttpServer::RangeStart(request);
  if (from <= 0) {
    c.Send(FaultHttpServer::Answer(200, body));
    return;
  }
  if (from >= static_cast<int64_t>(body.size())) {
    c.Send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
           std::to_string(body.size()) + "\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  std::string range = "Content-Range: bytes " + std::to_string(from) + "-" +
                      std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n";
  c.Send(FaultHttpServer::Answer(206, body.substr(static_cast<size_t>(from)), range));
}

void CutOff(FaultConnection& c, const std::string& body, bool reset) {
  c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body.substr(0, 100000));
  if (!reset) return c.Stall(30000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  c.Reset();
}

net::DownloadSettings FastSettings() {
  net::DownloadSettings s;
  s.stall_timeout_ms = 400;
  s.header_timeout_ms = 5000;
  return s;
}

std::string HexOf(const std::string& bytes, bool sha256) {
  return sha256 ? pack::Sha256BytesHex(bytes.data(), bytes.size())
                : pack::DigestBytesHex(bytes.data(), bytes.size());
}

TEST(PatchDigestDownloadTest, DigestFedByTheDownloadIsTheFilesAndNeedsNoRead) {
  const std::string body = net_test::RandomBytes(kBodyBytes, 7);
  const std::string stale = net_test::RandomBytes(50000, 8);
  const Case cases[] = {
      {"fresh", Script::kFresh, "", false},
      {"fresh sha256", Script::kFresh, "", true},
      {"stall then range", Script::kStallThenRange, "", false},
      {"reset then full answer", Script::kResetThenFull, "", true},
      {"mirror switch", Script::kMirrorSwitch, "", false},
      {"earlier part resumed", Script::kFresh, body.substr(0, 120000), false},
      // A part of another file: the digest must show the damage the file has.
      {"stale part resumed", Script::kFresh, stale, false},
      {"stale part, full answer", Script::kResetThenFull, stale, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultHttpServer first([&](FaultConnection& conn, const std::string& request) {
      bool cut = conn.index == 1 && c.script != Script::kFresh;
      if (cut) return CutOff(conn, body, c.script == Script::kResetThenFull);
      if (c.script == Script::kResetThenFull) {
        conn.Send(FaultHttpServer::Answer(200, body));
      } else {
        AnswerRange(conn, request, body);
      }
    });
    FaultHttpServer second([&](FaultConnection& conn, const std::string& request) {
      AnswerRange(conn, request, body);
    });
    std::string list = first.Url("/p.epk");
    if (c.script == Script::kMirrorSwitch) list += "," + second.Url("/p.epk");
    net_test::DownloadHarness h(FastSettings());
    if (!c.on_disk.empty()) h.dir.WriteFile("out/p.epk", c.on_disk);
    const std::string hex = HexOf(body, c.sha256);
    PatchHasher hasher(hex);
    ASSERT_TRUE(h.http->Download(list, true, 0, &hasher));
    ASSERT_EQ(h.http->Wait(), 1);
    std::string file = ReadFileOrEmpty(h.OutPath("p.epk"));
    ASSERT_TRUE(h.http->digest_complete());
    uint64_t reads = platform::ReadCount();
    bool matches = DownloadedPatchMatches(*h.http, hasher, hex);
    EXPECT_EQ(platform::ReadCount(), reads) << "the check read the file again";
    EXPECT_EQ(matches, HexOf(file, c.sha256) == hex);
    // A part of another file that a 206 continued stays damaged, and the
    // digest says so; every other case ends with the body.
    bool damaged = c.on_disk == stale && c.script == Script::kFresh;
    EXPECT_EQ(matches, !damaged);
  }
}

TEST(PatchDigestDownloadTest, FileFoundCompleteOnDiskIsReadOnce) {
  const std::string body = net_test::RandomBytes(kBodyBytes, 9);
  for (bool sha256 : {false, true}) {
    FaultHttpServer server([&](FaultConnection& conn, const std::string& request) {
      AnswerRange(conn, request, body);
    });
    net_test::DownloadHarness h(FastSettings());
    h.dir.WriteFile("out/p.epk", body);
    const std::string hex = HexOf(body, sha256);
    PatchHasher hasher(hex);
    ASSERT_TRUE(h.http->Download(server.Url("/p.epk"), true, 0, &hasher));
    ASSERT_EQ(h.http->Wait(), 1);
    EXPECT_FALSE(h.http->digest_complete());
    uint64_t reads = platform::ReadCount();
    EXPECT_TRUE(DownloadedPatchMatches(*h.http, hasher, hex)) << sha256;
    EXPECT_GT(platform::ReadCount(), reads) << sha256;
    // The same file with a wrong digest is refused.
    PatchHasher other(HexOf("other", sha256));
    EXPECT_FALSE(DownloadedPatchMatches(*h.http, other, HexOf("other", sha256))) << sha256;
  }
}

}  // namespace
}  // namespace engine
