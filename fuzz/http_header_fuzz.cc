// Feeds arbitrary response headers through the header collection (line by
// line, as the socket delivers them) and the reading of status, size and
// redirect target, then resolves and splits the target.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/client_socket.h"
#include "net/http_header.h"
#include "net/http_socket.h"
#include "net/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static net::HttpSocket* http = new net::HttpSocket();
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // The raw text, as a header cut anywhere would be.
  net::ParseStatusCode(input);
  net::ParseContentLength(input);
  std::string target;
  if (net::ParseRedirectTarget(input, &target)) {
    std::string url = net::ResolveRedirect("http://srv:81/dir/file.bin?x=1", target);
    net::UrlParts parts;
    if (net::SplitUrl(url, &parts)) {
      if (parts.host.empty() || parts.object.empty() || parts.object[0] != '/') __builtin_trap();
      http->BuildRequest(parts.object, parts.host, static_cast<int64_t>(size));
      if (http->request().size() >= net::HttpSocket::kRequestCapacity) __builtin_trap();
    }
  }

  // The same bytes as the socket's line buffers, collected into the
  // 2,048-byte header field.
  net::BufferQueue& queue = http->socket().receive_queue();
  queue.Clear();
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\n', start);
    end = end == std::string_view::npos ? input.size() : end + 1;
    queue.Push(input.data() + start, end - start);
    start = end;
  }
  if (http->WaitHeader()) {
    if (http->header().size() >= net::HttpSocket::kHeaderCapacity) __builtin_trap();
    http->StatusCode();
    http->ContentLength();
    http->RedirectTarget(&target);
  }
  queue.Clear();
  return 0;
}
