// The socket engine against a local test server: line, idle and body modes,
// a peer that closes mid-body, a refused connection, Close and Init.
#include "net/client_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "tests/support/fault_http_server.h"

namespace net {
namespace {

using testing_support::FaultConnection;
using testing_support::FaultHttpServer;

std::string Text(const Piece& p) {
  return std::string(reinterpret_cast<const char*>(p.data.get()), p.length);
}

// Pops the next piece, waiting up to 5 s.
bool PopWait(ClientSocket& s, Piece* p) {
  uint64_t start = platform::NowMs();
  while (!s.receive_queue().Pop(p)) {
    if (platform::NowMs() - start > 5000) return false;
    s.receive_queue().WaitForData(50);
  }
  return true;
}

bool ConnectTo(ClientSocket& s, uint16_t port) {
  if (!s.Init(true) || !s.Connect("127.0.0.1", port)) return false;
  while (s.IsConnecting()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return s.connected();
}

TEST(ClientSocketTest, HeaderLinesOneBufferEachThenIdleThenCountedBody) {
  const std::string body(5'000'000, 'b');
  FaultHttpServer server([&](FaultConnection& c, const std::string&) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n" + body + "TRAILING");
    c.Stall(10000);
  });
  ClientSocket s;
  ASSERT_TRUE(ConnectTo(s, server.port()));
  s.Send("GET / HTTP/1.1\r\n\r\n", 18);
  Piece p;
  ASSERT_TRUE(PopWait(s, &p));
  EXPECT_EQ(Text(p), "HTTP/1.1 200 OK\r\n");
  // One line at a time: the next comes only when the consumer asks.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(s.receive_queue().Pop(&p));
  for (const char* line : {"Content-Length: 5000000\r\n", "\r\n"}) {
    s.RequestLine();
    ASSERT_TRUE(PopWait(s, &p));
    EXPECT_EQ(Text(p), line);
  }
  // After the blank line the thread idles: no body byte arrives as a line.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(s.expected(), 0);
  EXPECT_FALSE(s.receive_queue().Pop(&p));
  s.set_expected(5'000'000);
  s.Wake();
  size_t total = 0;
  while (total < body.size()) {
    ASSERT_TRUE(PopWait(s, &p));
    EXPECT_LE(p.length, ClientSocket::kPieceBytes);
    EXPECT_EQ(Text(p), body.substr(total, p.length));
    total += p.length;
  }
  EXPECT_EQ(total, body.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(s.receive_queue().Pop(&p));  // the trailing bytes are not read
  EXPECT_TRUE(s.connected());
  EXPECT_GT(s.messages_received(), 3u);
  s.Close();
}

TEST(ClientSocketTest, PeerClosingMidBodyKeepsReceivedPieces) {
  FaultHttpServer server(
      [](FaultConnection& c, const std::string&) { c.Send("HTTP/1.1 200 OK\r\n\r\n12345"); });
  ClientSocket s;
  ASSERT_TRUE(ConnectTo(s, server.port()));
  s.Send("GET / HTTP/1.1\r\n\r\n", 18);
  Piece p;
  ASSERT_TRUE(PopWait(s, &p));
  s.RequestLine();
  ASSERT_TRUE(PopWait(s, &p));
  s.set_expected(100);
  s.Wake();
  uint64_t start = platform::NowMs();
  while (s.connected() && platform::NowMs() - start < 5000) platform::SleepMs(10);
  EXPECT_FALSE(s.connected());
  ASSERT_TRUE(s.receive_queue().Pop(&p));
  EXPECT_EQ(Text(p), "12345");
}

TEST(ClientSocketTest, ReceiveQueueStaysBoundedWhileTheConsumerLags) {
  const std::string body(40u << 20, 'z');
  FaultHttpServer server(
      [&](FaultConnection& c, const std::string&) { c.Send("HTTP/1.1 200 OK\r\n\r\n" + body); });
  const size_t limit = 1u << 20;
  ClientSocket s(4800, limit);
  ASSERT_TRUE(ConnectTo(s, server.port()));
  s.Send("GET / HTTP/1.1\r\n\r\n", 18);
  Piece p;
  ASSERT_TRUE(PopWait(s, &p));
  s.RequestLine();
  ASSERT_TRUE(PopWait(s, &p));
  s.set_expected(static_cast<int64_t>(body.size()));
  s.Wake();
  // A consumer that lags: the receive thread stops reading once the queue
  // holds the limit, so the server is held back instead.
  uint64_t start = platform::NowMs();
  while (s.receive_queue().bytes() < limit && platform::NowMs() - start < 10000) {
    platform::SleepMs(10);
  }
  size_t peak = 0;
  for (int i = 0; i < 20; ++i) {
    platform::SleepMs(10);
    peak = std::max(peak, s.receive_queue().bytes());
  }
  EXPECT_GE(peak, limit);
  EXPECT_LE(peak, limit + ClientSocket::kPieceBytes);
  size_t total = 0;
  while (total < body.size() && PopWait(s, &p)) total += p.length;
  EXPECT_EQ(total, body.size());
}

TEST(ClientSocketTest, RefusedConnectionEndsTheAttemptAtOnce) {
  uint16_t port;
  {
    platform::Socket probe = platform::Socket::Listen(0);
    port = probe.LocalPort();
  }
  ClientSocket s;
  uint64_t start = platform::NowMs();
  EXPECT_FALSE(ConnectTo(s, port));
  EXPECT_LT(platform::NowMs() - start, 2000u);
  EXPECT_FALSE(s.IsConnecting());
}

TEST(ClientSocketTest, AddressListMovesPastARefusedIpv4AddressToIpv6) {
  platform::Socket listener = platform::Socket::Listen(0, 16, "::1");
  ASSERT_TRUE(listener.valid()) << "no IPv6 loopback";
  uint16_t port = listener.LocalPort();
  // The same port on IPv4 loopback refuses (the listener is IPv6 only).
  ClientSocket s(60000);
  ASSERT_TRUE(s.Init(true));
  uint64_t start = platform::NowMs();
  ASSERT_TRUE(s.Connect(std::vector<std::string>{"127.0.0.1", "::1"}, port));
  while (s.IsConnecting()) platform::SleepMs(5);
  EXPECT_TRUE(s.connected());
  EXPECT_EQ(s.host(), "::1");
  // Refusal moved on at once: nowhere near a share of the minute-long
  // connect time-out was spent.
  EXPECT_LT(platform::NowMs() - start, 15000u);
  platform::Socket accepted = listener.Accept(5000);
  ASSERT_TRUE(accepted.valid());
  s.Send("ping", 4);
  char got[4] = {};
  size_t have = 0;
  while (have < 4) {
    platform::IoResult r = accepted.Receive(got + have, 4 - have);
    ASSERT_EQ(r.status, platform::IoResult::kOk);
    have += r.bytes;
  }
  EXPECT_EQ(std::string(got, 4), "ping");
  // An empty list or only refusing addresses: no connection.
  ASSERT_TRUE(s.Init(true));
  ASSERT_TRUE(s.Connect(std::vector<std::string>{}, port));
  while (s.IsConnecting()) platform::SleepMs(5);
  EXPECT_FALSE(s.connected());
}

TEST(ClientSocketTest, CloseDiscardsQueuesAndInitStartsFresh) {
  ClientSocket s;
  ASSERT_TRUE(s.Init(false));
  s.Send("queued", 6);
  s.receive_queue().Push("left", 4);
  s.set_expected(0);
  s.Close();
  EXPECT_EQ(s.send_queue().count(), 0);
  EXPECT_EQ(s.receive_queue().count(), 0);
  ASSERT_TRUE(s.Init(true));
  EXPECT_EQ(s.expected(), -1);
  EXPECT_EQ(s.messages_sent(), 0u);
  EXPECT_FALSE(s.connected());
}

}  // namespace
}  // namespace net

namespace net {
namespace {

// A proxy's answer to CONNECT ends at its first empty line, whatever ends
// each line: the bytes after it are the target's, never part of the answer.
TEST(ClientSocketTest, TunnelAnswerEndsAtItsFirstEmptyLineWithAnyLineEnds) {
  const struct {
    const char* name;
    std::string answer;
  } cases[] = {
      {"crlf", "HTTP/1.1 200 Connection established\r\nVia: p\r\n\r\n"},
      {"lf", "HTTP/1.1 200 OK\nVia: p\n\n"},
      {"lf then crlf", "HTTP/1.1 200 OK\nVia: p\n\r\n"},
      {"crlf then lf", "HTTP/1.1 200 OK\r\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultHttpServer server([&](FaultConnection& conn, const std::string&) {
      conn.Send(c.answer + "TARGET\r\n");
      conn.Stall(5000);
    });
    ClientSocket s;
    s.set_tunnel_request("CONNECT t:443 HTTP/1.1\r\n\r\n", 3000);
    ASSERT_TRUE(ConnectTo(s, server.port()));
    s.RequestLine();
    Piece p;
    ASSERT_TRUE(PopWait(s, &p));
    EXPECT_EQ(Text(p), "TARGET\r\n");
    s.Close();
  }
}

}  // namespace
}  // namespace net
