// Downloads against a misbehaving server: stalls, resets, no length, long
// headers, full answers to ranged requests, redirect loops; aborts in every
// phase; the disk and file boxes.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "platform/fault.h"
#include "platform/file.h"
#include "platform/socket.h"
#include "tests/net/download_harness.h"
#include "tests/support/fault_http_server.h"
#include "window/notifications.h"

namespace {

using net_test::DownloadHarness;
using net_test::HasStatus;
using testing_support::FaultConnection;
using testing_support::FaultHttpServer;
using testing_support::ReadFileOrEmpty;

net::DownloadSettings FastSettings() {
  net::DownloadSettings s;
  s.stall_timeout_ms = 400;
  s.header_timeout_ms = 2000;
  return s;
}

// Answers a request for `body` honouring its Range.
void AnswerRange(FaultConnection& c, const std::string& request, const std::string& body) {
  int64_t from = FaultHttpServer::RangeStart(request);
  if (from <= 0) {
    c.Send(FaultHttpServer::Answer(200, body));
    return;
  }
  std::string range = "Content-Range: bytes " + std::to_string(from) + "-" +
                      std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n";
  c.Send(FaultHttpServer::Answer(206, body.substr(from), range));
}

uint64_t FileLength(const std::string& path) {
  std::error_code error;
  uint64_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

TEST(FaultDownloadTest, StallOrResetMidBodyResumesWhereTheFileEnds) {
  const std::string body = net_test::RandomBytes(300000);
  for (bool reset : {false, true}) {
    FaultHttpServer server([&](FaultConnection& c, const std::string& request) {
      if (c.index > 1) return AnswerRange(c, request, body);
      c.Send("HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + body.substr(0, 100000));
      if (reset) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        c.Reset();
      } else {
        c.Stall(30000);
      }
    });
    DownloadHarness h(FastSettings());
    EXPECT_EQ(h.Run(server.Url("/f.bin")), 1) << reset;
    EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("f.bin")) == body) << reset;
    EXPECT_TRUE(HasStatus(h.window.Texts(ui::UM_STATUS_TEXT), "AbnormalDisconnect")) << reset;
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u) << reset;
    EXPECT_EQ(FaultHttpServer::RangeStart(requests[1]), 100000) << reset;
  }
}

TEST(FaultDownloadTest, AnswerWithoutLengthIsAFailedAttempt) {
  const std::string body = "no length here";
  FaultHttpServer server([&](FaultConnection& c, const std::string&) {
    if (c.index == 1) {
      c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
    } else {
      c.Send(FaultHttpServer::Answer(200, body));
    }
  });
  DownloadHarness h(FastSettings());
  EXPECT_EQ(h.Run(server.Url("/n.bin")), 1);
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(ReadFileOrEmpty(h.OutPath("n.bin")), body);
}

TEST(FaultDownloadTest, HeaderPastTheCutIsNeverTakenForBody) {
  // Lines past the 1,024-byte cut are read off the connection (and none is
  // taken for body data) up to the header's bounds; a header past those
  // fails the attempt and the next mirror completes the file.
  const std::string body = net_test::RandomBytes(5000);
  const struct {
    size_t pad;
    int completed_by;
  } cases[] = {{1500, 0}, {3000, 0}, {15000, 0}, {100000, 1}};
  for (const auto& c : cases) {
    FaultHttpServer server([&](FaultConnection& conn, const std::string&) {
      conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nX-Pad: " + std::string(c.pad, 'p') +
                "\r\nX-After: 1\r\nX-More: 2\r\n\r\n" + body);
      conn.Stall(2000);
    });
    FaultHttpServer good([&](FaultConnection& conn, const std::string&) {
      conn.Send(FaultHttpServer::Answer(200, body));
    });
    DownloadHarness h(FastSettings());
    EXPECT_EQ(h.Run(server.Url("/h.bin") + "," + good.Url("/h.bin")), 1) << c.pad;
    EXPECT_EQ(h.http->completed_mirror(), c.completed_by) << c.pad;
    EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("h.bin")) == body) << c.pad;
    EXPECT_LT(h.http->header().size(), net::HttpSocket::kHeaderCapacity);
  }
}

TEST(FaultDownloadTest, FullAnswerToARangedRequestStartsOverFromZero) {
  const std::string body = net_test::RandomBytes(20000);
  FaultHttpServer server(
      [&](FaultConnection& c, const std::string&) { c.Send(FaultHttpServer::Answer(200, body)); });
  DownloadHarness h(FastSettings());
  h.dir.WriteFile("out/r.bin", std::string(1000, 'X'));
  EXPECT_EQ(h.Run(server.Url("/r.bin")), 1);
  EXPECT_EQ(FaultHttpServer::RangeStart(server.Requests().at(0)), 1000);
  EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("r.bin")) == body);
}

// A full answer replaces what is on disk, even when it is empty: the stale
// bytes of an earlier partial download must not pass as the file.
TEST(FaultDownloadTest, EmptyFullAnswerOverAPartialFileLeavesAnEmptyFile) {
  FaultHttpServer server(
      [&](FaultConnection& c, const std::string&) { c.Send(FaultHttpServer::Answer(200, "")); });
  DownloadHarness h(FastSettings());
  h.dir.WriteFile("out/e.bin", std::string(1000, 'X'));
  EXPECT_EQ(h.Run(server.Url("/e.bin")), 1);
  EXPECT_EQ(FileLength(h.OutPath("e.bin")), 0u);
}

// Numeric hosts that a resolver reads as octal, hexadecimal or short forms
// are refused (the bad-host box) and the next mirror serves; the
// canonical dotted quad is used as it stands.
TEST(FaultDownloadTest, NonCanonicalNumericHostsAreRefused) {
  const std::string body = net_test::RandomBytes(3000);
  FaultHttpServer server(
      [&](FaultConnection& c, const std::string&) { c.Send(FaultHttpServer::Answer(200, body)); });
  std::string port = std::to_string(server.port());
  for (const char* host : {"127.1", "0x7f.0.0.1", "2130706433", "127.0.0.01"}) {
    SCOPED_TRACE(host);
    DownloadHarness h(FastSettings());
    std::string list = std::string("http://") + host + ":" + port + "/n.bin,http://127.0.0.1:" +
                       port + "/n.bin";
    EXPECT_EQ(h.Run(list), 1);
    EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("n.bin")) == body);
    auto boxes = h.boxes.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("BadHostName"), std::string::npos) << boxes[0].text;
  }
  EXPECT_EQ(server.Requests().size(), 4u);
}

TEST(FaultDownloadTest, RedirectLoopCountsAsAFailedAttempt) {
  FaultHttpServer server([&](FaultConnection& c, const std::string& request) {
    if (request.rfind("GET /ok.bin", 0) == 0) {
      c.Send(FaultHttpServer::Answer(200, "fine"));
    } else {
      c.Send("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n");
    }
  });
  DownloadHarness h(FastSettings());
  EXPECT_EQ(h.Run(server.Url("/start.bin") + "," + server.Url("/ok.bin")), 1);
  // The first request and 10 redirects, then the next item.
  EXPECT_EQ(server.Requests().size(), 12u);
  EXPECT_EQ(h.http->local_path(), h.OutPath("ok.bin"));
  EXPECT_EQ(ReadFileOrEmpty(h.OutPath("ok.bin")), "fine");
}

TEST(FaultDownloadTest, RelativeRedirectKeepsCaseAndTheListName) {
  FaultHttpServer server([&](FaultConnection& c, const std::string& request) {
    if (request.rfind("GET /dir/A.bin ", 0) == 0) {
      c.Send("HTTP/1.1 302 Found\r\nLocation:Sub/B.BIN\r\nContent-Length: 0\r\n\r\n");
    } else {
      c.Send(FaultHttpServer::Answer(200, "target"));
    }
  });
  DownloadHarness h(FastSettings());
  EXPECT_EQ(h.Run(server.Url("/dir/A.bin")), 1);
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].rfind("GET /dir/Sub/B.BIN HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(ReadFileOrEmpty(h.OutPath("A.bin")), "target");
}

TEST(FaultDownloadTest, TotalsAbove2GiBAreReportedInHundreds) {
  FaultHttpServer server([](FaultConnection& c, const std::string&) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n" + std::string(1000, 'g'));
    c.Stall(30000);
  });
  net::DownloadSettings settings = FastSettings();
  settings.stall_timeout_ms = 60000;
  settings.free_space = [](const std::string&) -> uint64_t { return 1ull << 40; };
  DownloadHarness h(settings);
  ASSERT_TRUE(h.http->Download(server.Url("/big.bin"), false));
  uint64_t start = platform::NowMs();
  while (FileLength(h.OutPath("big.bin")) < 1000 && platform::NowMs() - start < 10000) {
    platform::SleepMs(10);
  }
  platform::SleepMs(200);
  h.http->set_abort(true);
  EXPECT_EQ(h.http->Wait(), 0);
  EXPECT_EQ(h.window.Values(ui::UM_PROGRESS_RANGE), std::vector<int64_t>{30000000});
  auto positions = h.window.Values(ui::UM_PROGRESS_POS);
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), 10);  // 1,000 bytes / 100
}

// A stalled body shows its last progress and a rate of 0, then posts
// nothing more until data comes; the abort still ends it at once.
TEST(FaultDownloadTest, StalledBodyPostsNothingOnceTheRateShowsZero) {
  FaultHttpServer server([](FaultConnection& c, const std::string&) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 's'));
    c.Stall(30000);
  });
  net::DownloadSettings settings = FastSettings();
  settings.stall_timeout_ms = 60000;
  DownloadHarness h(settings);
  ASSERT_TRUE(h.http->Download(server.Url("/s.bin"), false));
  // The rate falls to 0 within about two seconds of the last byte.
  uint64_t start = platform::NowMs();
  auto rate_is_zero = [&] {
    auto rates = h.window.Values(ui::UM_DOWNLOAD_RATE);
    return !rates.empty() && rates.back() == 0 && h.window.Values(ui::UM_PROGRESS_POS).size() > 0 &&
           h.window.Values(ui::UM_PROGRESS_POS).back() == 1000;
  };
  while (!rate_is_zero() && platform::NowMs() - start < 20000) platform::SleepMs(20);
  ASSERT_TRUE(rate_is_zero());
  size_t posts = h.window.Count(ui::UM_DOWNLOAD_RATE) + h.window.Count(ui::UM_PROGRESS_POS);
  platform::SleepMs(1500);
  EXPECT_EQ(h.window.Count(ui::UM_DOWNLOAD_RATE) + h.window.Count(ui::UM_PROGRESS_POS), posts);
  uint64_t abort_at = platform::NowMs();
  h.http->set_abort(true);
  EXPECT_EQ(h.http->Wait(), 0);
  EXPECT_LT(platform::NowMs() - abort_at, 2000u);
}

TEST(FaultDownloadTest, ErrorPageOfTheLocalFilesLengthIsNotAComplete) {
  FaultHttpServer server([](FaultConnection& c, const std::string& request) {
    if (request.rfind("GET /a/", 0) == 0) {
      c.Send(FaultHttpServer::Answer(404, "not found"));
    } else {
      c.Send(FaultHttpServer::Answer(200, "the real file"));
    }
  });
  DownloadHarness h(FastSettings());
  h.dir.WriteFile("out/x.bin", "123456789");  // 9 bytes, as long as the 404 page
  EXPECT_EQ(h.Run(server.Url("/a/x.bin") + "," + server.Url("/b/x.bin")), 1);
  EXPECT_EQ(server.Requests().size(), 2u);
  // The second mirror honours no range: the file starts over.
  EXPECT_EQ(ReadFileOrEmpty(h.OutPath("x.bin")), "the real file");
}

// Runs a download that `wait_for` says has reached its phase, aborts it and
// checks that the thread ends promptly with result 0 and the file kept.
void AbortIn(DownloadHarness& h, const std::string& url, const std::function<bool()>& wait_for) {
  ASSERT_TRUE(h.http->Download(url, false));
  uint64_t start = platform::NowMs();
  while (!wait_for() && platform::NowMs() - start < 10000) platform::SleepMs(5);
  ASSERT_TRUE(wait_for());
  platform::SleepMs(100);
  uint64_t abort_at = platform::NowMs();
  h.http->set_abort(true);
  EXPECT_EQ(h.http->Wait(), 0);
  // The promise is about 150 ms; the bound only has to tell that from
  // waiting out the server's stall or a time-out (30 s and more), on a
  // machine busy with a parallel sanitizer build.
  EXPECT_LT(platform::NowMs() - abort_at, 5000u);
}

TEST(FaultDownloadTest, AbortWhileConnectingEndsPromptly) {
  // A listener that never accepts and whose backlog is full: the next
  // connection attempt hangs in the handshake.
  platform::Socket listener = platform::Socket::Listen(0, 0);
  std::vector<platform::Socket> fillers;
  for (int i = 0; i < 4; ++i) {
    fillers.push_back(platform::Socket::CreateTcp());
    fillers.back().StartConnect("127.0.0.1", listener.LocalPort());
  }
  platform::SleepMs(100);
  net::DownloadSettings settings = FastSettings();
  settings.connect_timeout_ms = 60000;
  DownloadHarness h(settings);
  h.dir.WriteFile("out/c.bin", "partial");
  std::string url = "http://127.0.0.1:" + std::to_string(listener.LocalPort()) + "/c.bin";
  AbortIn(h, url, [&] { return HasStatus(h.window.Texts(ui::UM_STATUS_TEXT), "TryConnect"); });
  EXPECT_FALSE(HasStatus(h.window.Texts(ui::UM_STATUS_TEXT), "WaitForDownload"));
  EXPECT_EQ(ReadFileOrEmpty(h.OutPath("c.bin")), "partial");
}

TEST(FaultDownloadTest, AbortWhileWaitingForTheHeaderEndsPromptly) {
  FaultHttpServer server([](FaultConnection& c, const std::string&) { c.Stall(30000); });
  net::DownloadSettings settings = FastSettings();
  settings.header_timeout_ms = 60000;
  DownloadHarness h(settings);
  h.dir.WriteFile("out/w.bin", "partial");
  AbortIn(h, server.Url("/w.bin"), [&] { return server.Requests().size() == 1; });
  EXPECT_EQ(ReadFileOrEmpty(h.OutPath("w.bin")), "partial");
}

TEST(FaultDownloadTest, AbortWhileReceivingKeepsThePartialFile) {
  // With a disk slower than the network the receive queue stays full; the
  // abort is still seen before the next piece is written.
  const struct {
    const char* what;
    uint32_t write_ms;  // time each piece takes to "write"
  } cases[] = {{"fast disk", 0}, {"slow disk, full queue", 40}, {"very slow disk", 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t size = c.write_ms > 0 ? (8u << 20) : 200000;
    std::string body = net_test::RandomBytes(std::min<size_t>(size, 256u << 10));
    while (body.size() < size) body += body.substr(0, std::min(body.size(), size - body.size()));
    FaultHttpServer server([&](FaultConnection& conn, const std::string&) {
      conn.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size + 700000) + "\r\n\r\n" +
                body);
      conn.Stall(30000);
    });
    net::DownloadSettings settings = FastSettings();
    settings.stall_timeout_ms = 60000;
    settings.receive_queue_limit_bytes = 1u << 20;
    settings.before_write = [&](size_t) { platform::SleepMs(c.write_ms); };
    DownloadHarness h(settings);
    std::string path = h.OutPath("p.bin");
    size_t wanted = c.write_ms > 0 ? (1u << 20) : size;
    AbortIn(h, server.Url("/p.bin"), [&] { return FileLength(path) >= wanted; });
    std::string kept = ReadFileOrEmpty(path);
    EXPECT_GE(kept.size(), wanted);
    EXPECT_TRUE(kept == body.substr(0, kept.size()));
  }
}

TEST(FaultDownloadTest, NotEnoughSpaceAsksUntilThereIsRoom) {
  FaultHttpServer server([](FaultConnection& c, const std::string&) {
    c.Send(FaultHttpServer::Answer(200, std::string(10000, 'd')));
  });
  net::DownloadSettings settings = FastSettings();
  int probes = 0;
  settings.free_space = [&](const std::string&) -> uint64_t {
    return ++probes < 3 ? 100 : 1 << 30;
  };
  DownloadHarness h(settings);
  // While the box asks (Cancel would end the process there) no file exists:
  // a refused download leaves nothing behind.
  bool file_while_asking = false;
  h.boxes.OnBox([&](size_t) {
    file_while_asking = file_while_asking || platform::IsRegularFile(h.OutPath("s.bin"));
  });
  EXPECT_EQ(h.Run(server.Url("/s.bin")), 1);
  EXPECT_FALSE(file_while_asking);
  auto boxes = h.boxes.boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].title.find("Warning"), std::string::npos);
  EXPECT_NE(boxes[0].text.find("NotEnoughSpace"), std::string::npos);
  EXPECT_NE(boxes[0].text.find(" 14096bytes, "), std::string::npos);
  EXPECT_EQ(FileLength(h.OutPath("s.bin")), 10000u);
}

TEST(FaultDownloadTest, FullDiskWhileWritingAsksAndWritesThePieceAgain) {
  const std::string body = net_test::RandomBytes(50000);
  FaultHttpServer server(
      [&](FaultConnection& c, const std::string&) { c.Send(FaultHttpServer::Answer(200, body)); });
  DownloadHarness h(FastSettings());
  platform::FaultPlan plan;
  plan.kind = platform::FaultKind::kFailWrite;
  plan.at = 1;
  plan.error = ENOSPC;
  platform::SetFaultPlan(plan);
  EXPECT_EQ(h.Run(server.Url("/d.bin")), 1);
  platform::ClearFaultPlan();
  auto boxes = h.boxes.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("NotEnoughSpace"), std::string::npos);
  EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("d.bin")) == body);
}

TEST(FaultDownloadTest, UnopenableFileAsksWriteFailUntilItOpens) {
  FaultHttpServer server(
      [](FaultConnection& c, const std::string&) { c.Send(FaultHttpServer::Answer(200, "abc")); });
  net::DownloadSettings settings = FastSettings();
  DownloadHarness h(settings);
  // The output folder is missing until the user answers the box.
  std::string folder = h.dir.Sub("later");
  h.http = std::make_unique<net::HttpSocket>([&] {
    net::DownloadSettings s = settings;
    s.output_dir = folder;
    return s;
  }());
  h.http->set_window(&h.window);
  h.boxes.OnBox([&](size_t) { platform::MakeDirectory(folder); });
  EXPECT_EQ(h.Run(server.Url("/u.bin")), 1);
  auto boxes = h.boxes.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title.rfind("Error", 0), 0u);
  EXPECT_EQ(boxes[0].text.rfind("WriteFail", 0), 0u);
  EXPECT_NE(boxes[0].text.find(folder + "/u.bin"), std::string::npos);
  EXPECT_EQ(ReadFileOrEmpty(folder + "/u.bin"), "abc");
}

}  // namespace
