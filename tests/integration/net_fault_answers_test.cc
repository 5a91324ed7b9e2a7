// Answers that servers, caches and proxies give in unusual or hostile ways:
// header lines written loosely, contradictory lengths, partial answers that
// start elsewhere, answers without a usable body, sizes near 2^63, headers
// that never end. Each is either used exactly as HTTP means it or refused,
// and a refused one fails the attempt so that the next mirror completes the
// file; nothing is ever written at a wrong offset.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "tests/net/download_harness.h"
#include "tests/support/fault_http_server.h"
#include "window/notifications.h"

namespace {

using net_test::DownloadHarness;
using net_test::HasStatus;
using testing_support::FaultConnection;
using testing_support::FaultHttpServer;
using testing_support::ReadFileOrEmpty;
using PeerEnd = FaultConnection::PeerEnd;

net::DownloadSettings FastSettings() {
  net::DownloadSettings s;
  s.stall_timeout_ms = 400;
  s.header_timeout_ms = 2000;
  return s;
}

const std::string& Body() {
  static const std::string body = net_test::RandomBytes(5000, 7);
  return body;
}

// A server that answers every request as a plain file server would.
void AnswerWell(FaultConnection& c, const std::string& request) {
  int64_t from = FaultHttpServer::RangeStart(request);
  if (from <= 0) return (void)c.Send(FaultHttpServer::Answer(200, Body()));
  c.Send(FaultHttpServer::Answer(
      206, Body().substr(from), "Content-Range: bytes " + std::to_string(from) + "-4999/5000\r\n"));
}

struct AnswerCase {
  const char* what;
  size_t local_bytes;  // of the body already on disk before the download
  std::string answer;  // what the first mirror sends to every request
  int completed_by;    // 0: the answer was used; 1: refused, the good mirror completed
};

std::string Tail(size_t from) { return Body().substr(from); }

std::vector<AnswerCase> AnswerCases() {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string partial = "HTTP/1.1 206 Partial Content\r\n";
  const std::string cr = "Content-Range:";
  return {
      // Header lines as HTTP means them.
      {"no blank after the colon", 1000, partial + cr + "bytes 1000-4999/5000\r\n\r\n" + Tail(1000),
       0},
      {"a tab after the colon", 1000, partial + cr + "\tbytes 1000-4999/5000\r\n\r\n" + Tail(1000),
       0},
      {"names in any case", 1000,
       partial + "CONTENT-range: bytes 1000-4999/5000\r\ncontent-LENGTH: 4000\r\n\r\n" + Tail(1000),
       0},
      {"a hint is not the length", 0,
       ok + "X-Content-Length-Hint: 10\r\nContent-Length: 5000\r\n\r\n" + Body(), 0},
      {"only a hint: no length", 0, ok + "X-Content-Length-Hint: 5000\r\n\r\n" + Body(), 1},
      {"Content-Location is no redirect", 1000,
       "HTTP/1.1 302 Found\r\nContent-Location: /x\r\nContent-Length: 1000\r\n\r\n" +
           std::string(1000, 'x'),
       1},
      {"two equal lengths", 0, ok + "Content-Length: 5000\r\nContent-Length: 5000\r\n\r\n" + Body(),
       0},
      {"two lengths that disagree", 0,
       ok + "Content-Length: 4000\r\nContent-Length: 5000\r\n\r\n" + Body(), 1},
      {"a length that is no number", 0, ok + "Content-Length: 5000x\r\n\r\n" + Body(), 1},
      // Partial answers are written where they start.
      {"206 without Content-Range", 1000,
       partial + "Content-Length: 4000\r\n\r\n" + std::string(4000, 'w'), 1},
      {"206 from 0 to a range from 1000: starts over", 1000,
       partial + "Content-Range: bytes 0-4999/5000\r\n\r\n" + Body(), 0},
      {"206 starting elsewhere", 1000,
       partial + "Content-Range: bytes 500-4999/5000\r\n\r\n" + Tail(500), 1},
      {"206 short of the end", 1000,
       partial + "Content-Range: bytes 1000-1999/5000\r\n\r\n" + Body().substr(1000, 1000), 1},
      {"206 whose length disagrees with its range", 1000,
       partial + "Content-Range: bytes 1000-4999/5000\r\nContent-Length: 3000\r\n\r\n" +
           Tail(1000).substr(0, 3000),
       1},
      {"206 with an unknown total", 1000,
       partial + "Content-Range: bytes 1000-4999/*\r\n\r\n" + Tail(1000), 1},
      // Answers without a usable body never complete the file.
      {"interim 100 before the answer", 0,
       "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 5000\r\n\r\n" + Body(), 0},
      {"interim 103 with headers", 1000,
       "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n" + partial +
           "Content-Range: bytes 1000-4999/5000\r\n\r\n" + Tail(1000),
       0},
      {"204 of the local length", 1000, "HTTP/1.1 204 No Content\r\nContent-Length: 1000\r\n\r\n",
       1},
      {"304 of the local length", 1000, "HTTP/1.1 304 Not Modified\r\nContent-Length: 1000\r\n\r\n",
       1},
      {"301 without Location", 1000,
       "HTTP/1.1 301 Moved\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'm'), 1},
      {"201 with a body", 0, "HTTP/1.1 201 Created\r\nContent-Length: 5000\r\n\r\n" + Body(), 1},
      {"416 without a range asked", 0,
       "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */5000\r\n\r\n", 1},
      {"416 naming a longer file", 1000,
       "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */5000\r\n\r\n", 1},
      {"chunked body", 0,
       ok + "Transfer-Encoding: chunked\r\n\r\n1388\r\n" + Body() + "\r\n0\r\n\r\n", 1},
      {"chunked with a length", 0,
       ok + "Transfer-Encoding: chunked\r\nContent-Length: 5000\r\n\r\n" + Body(), 1},
      // Sizes from the network are bounded before any arithmetic.
      {"length 2^63-1", 0, ok + "Content-Length: 9223372036854775807\r\n\r\n" + Body(), 1},
      {"length 2^63", 0, ok + "Content-Length: 9223372036854775808\r\n\r\n" + Body(), 1},
      {"length 2^64+5000", 0, ok + "Content-Length: 18446744073709556616\r\n\r\n" + Body(), 1},
      {"range total 2^63-1", 1000,
       partial + "Content-Range: bytes 1000-9223372036854775806/9223372036854775807\r\n\r\n" +
           Tail(1000),
       1},
      {"range start past 2^63", 1000,
       partial + "Content-Range: bytes 9223372036854775808-4999/5000\r\n\r\n" + Tail(1000), 1},
  };
}

TEST(FaultAnswersTest, EachAnswerIsUsedAsHttpMeansItOrRefused) {
  for (const AnswerCase& c : AnswerCases()) {
    SCOPED_TRACE(c.what);
    FaultHttpServer bad([&](FaultConnection& conn, const std::string&) {
      conn.Send(c.answer);
      conn.Stall(2000);
    });
    FaultHttpServer good(AnswerWell);
    DownloadHarness h(FastSettings());
    if (c.local_bytes > 0) h.dir.WriteFile("out/f.bin", Body().substr(0, c.local_bytes));
    EXPECT_EQ(h.Run(bad.Url("/f.bin") + "," + good.Url("/f.bin")), 1);
    EXPECT_EQ(h.http->completed_mirror(), c.completed_by);
    EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("f.bin")) == Body());
    ASSERT_FALSE(bad.Requests().empty());
    EXPECT_EQ(FaultHttpServer::RangeStart(bad.Requests()[0]),
              c.local_bytes > 0 ? int64_t(c.local_bytes) : -1);
    // A refused answer is never followed anywhere else on its server.
    if (c.completed_by == 1) {
      EXPECT_EQ(bad.Requests().size(), 1u);
    }
  }
}

TEST(FaultAnswersTest, RangeNotSatisfiableCompletesAtOnceWithoutItsBody) {
  // A complete local file meets a 416 whose error page is long and never
  // comes: the download ends at once, with the file as it was.
  for (const char* range : {"Content-Range: bytes */5000\r\n", ""}) {
    FaultHttpServer server([&](FaultConnection& c, const std::string&) {
      c.Send(std::string("HTTP/1.1 416 Range Not Satisfiable\r\n") + range +
             "Content-Length: 100000\r\n\r\n<html>");
      c.Stall(30000);
    });
    net::DownloadSettings settings = FastSettings();
    settings.stall_timeout_ms = 30000;
    DownloadHarness h(settings);
    h.dir.WriteFile("out/f.bin", Body());
    EXPECT_EQ(h.Run(server.Url("/f.bin"), false, 5000), 1) << range;
    EXPECT_EQ(server.Requests().size(), 1u) << range;
    EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("f.bin")) == Body()) << range;
    EXPECT_EQ(h.window.Values(ui::UM_PROGRESS_POS), std::vector<int64_t>{5000}) << range;
  }
}

TEST(FaultAnswersTest, PartialAnswerForAFileOfAnotherSizeStartsOver) {
  // The first mirror stalls after 2,000 bytes of a 5,000-byte file; the
  // second has another version (6,000 bytes) and answers the resume with a
  // 206 for it: those bytes can't continue the file, which starts over.
  const std::string other = net_test::RandomBytes(6000, 9);
  FaultHttpServer first([&](FaultConnection& c, const std::string&) {
    if (c.index > 1) return (void)c.Send(FaultHttpServer::Answer(404, "gone"));
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + Body().substr(0, 2000));
    c.Stall(30000);
  });
  FaultHttpServer second([&](FaultConnection& c, const std::string& request) {
    int64_t from = std::max<int64_t>(0, FaultHttpServer::RangeStart(request));
    std::string range = "Content-Range: bytes " + std::to_string(from) + "-5999/6000\r\n";
    c.Send(
        FaultHttpServer::Answer(from > 0 ? 206 : 200, other.substr(from), from > 0 ? range : ""));
  });
  DownloadHarness h(FastSettings());
  EXPECT_EQ(h.Run(first.Url("/f.bin") + "," + second.Url("/f.bin")), 1);
  EXPECT_EQ(h.http->completed_mirror(), 1);
  EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("f.bin")) == other);
  auto requests = second.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(FaultHttpServer::RangeStart(requests[0]), 2000);
  EXPECT_EQ(FaultHttpServer::RangeStart(requests[1]), -1);
}

TEST(FaultAnswersTest, SpaceCheckForHugeSizesNeverWraps) {
  // 2^60 bytes is the largest size taken. The check asks for all of it plus
  // the spare 4,096 bytes, whether the disk reports little room or more
  // than 2^63 bytes.
  const struct {
    uint64_t free;
    size_t boxes;
  } cases[] = {{1ull << 40, 1}, {~0ull, 0}, {(1ull << 60) + 4096, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.free);
    FaultHttpServer server([](FaultConnection& conn, const std::string&) {
      conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 1152921504606846976\r\n\r\n");
      conn.Stall(30000);
    });
    std::atomic<bool> roomy{false};
    net::DownloadSettings settings = FastSettings();
    settings.stall_timeout_ms = 30000;
    settings.free_space = [&](const std::string&) -> uint64_t { return roomy ? ~0ull : c.free; };
    DownloadHarness h(settings);
    h.boxes.OnBox([&](size_t) { roomy = true; });
    ASSERT_TRUE(h.http->Download(server.Url("/huge.bin"), false));
    uint64_t start = platform::NowMs();
    while (h.window.Values(ui::UM_PROGRESS_RANGE).empty() && platform::NowMs() - start < 10000) {
      platform::SleepMs(10);
    }
    h.http->set_abort(true);
    EXPECT_EQ(h.http->Wait(), 0);
    auto boxes = h.boxes.boxes();
    ASSERT_EQ(boxes.size(), c.boxes);
    if (c.boxes > 0) {
      EXPECT_NE(boxes[0].text.find(" 1152921504606851072bytes, "), std::string::npos)
          << boxes[0].text;
    }
    EXPECT_EQ(h.window.Values(ui::UM_PROGRESS_RANGE), std::vector<int64_t>{11529215046068469});
  }
}

struct HeaderCase {
  const char* what;
  std::function<void(FaultConnection&)> send;
  uint32_t header_timeout_ms;
};

TEST(FaultAnswersTest, HeadersThatNeverEndFailTheAttempt) {
  const HeaderCase cases[] = {
      {"lines that keep coming",
       [](FaultConnection& c) {
         c.Send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n");
         for (int i = 0; i < 100000 && c.Send("X-More: " + std::to_string(i) + "\r\n"); ++i) {
         }
       },
       60000},
      {"one line that never ends",
       [](FaultConnection& c) {
         c.Send("HTTP/1.1 200 OK\r\nX-Long: ");
         for (int i = 0; i < 10000 && c.Send(std::string(1000, 'l')); ++i) {
         }
       },
       60000},
      {"interim answers that keep coming",
       [](FaultConnection& c) {
         for (int i = 0; i < 1000 && c.Send("HTTP/1.1 100 Continue\r\n\r\n"); ++i) {
         }
       },
       60000},
      {"a slow drip of lines within every bound but time",
       [](FaultConnection& c) {
         c.Send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n");
         for (int i = 0; i < 100 && c.Send("X-Drip: 1\r\n"); ++i) c.Stall(200);
       },
       1500},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    FaultHttpServer bad([&](FaultConnection& conn, const std::string&) { c.send(conn); });
    FaultHttpServer good(AnswerWell);
    net::DownloadSettings settings = FastSettings();
    settings.header_timeout_ms = c.header_timeout_ms;
    DownloadHarness h(settings);
    EXPECT_EQ(h.Run(bad.Url("/f.bin") + "," + good.Url("/f.bin"), false, 15000), 1);
    EXPECT_EQ(h.http->completed_mirror(), 1);
    EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("f.bin")) == Body());
    EXPECT_LE(h.http->header().size(), net::HttpSocket::kHeaderCapacity);
  }
}

TEST(FaultAnswersTest, ConnectionEndsOrderlyAfterABodyAndWithAResetWhenGivenUp) {
  const struct {
    const char* what;
    std::string answer;
    PeerEnd end;
  } cases[] = {
      {"body read to its end", FaultHttpServer::Answer(200, Body()), PeerEnd::kOrderly},
      {"refused answer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n",
       PeerEnd::kReset},
      {"error page", FaultHttpServer::Answer(404, std::string(100000, 'e')), PeerEnd::kReset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<PeerEnd> seen{PeerEnd::kStillOpen};
    FaultHttpServer server([&](FaultConnection& conn, const std::string&) {
      if (conn.index > 1) return (void)conn.Send(FaultHttpServer::Answer(200, Body()));
      conn.Send(c.answer);
      seen = conn.WaitForPeerEnd(5000);
    });
    DownloadHarness h(FastSettings());
    EXPECT_EQ(h.Run(server.Url("/f.bin")), 1);
    uint64_t start = platform::NowMs();
    while (seen.load() == PeerEnd::kStillOpen && platform::NowMs() - start < 5000) {
      platform::SleepMs(5);
    }
    EXPECT_EQ(seen.load(), c.end);
  }
}

}  // namespace
