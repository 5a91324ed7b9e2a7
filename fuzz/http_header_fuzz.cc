// Feeds arbitrary response headers through the header collection (line by
// line, as the socket delivers them, interim answers skipped) and the
// reading of status, framing headers and redirect target, then resolves and
// splits the target and names the file it would be saved as.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/client_socket.h"
#include "net/http_header.h"
#include "net/http_socket.h"
#include "net/local_name.h"
#include "net/url.h"

namespace {

// What a parsed header promises: sizes within bounds and a range that
// makes sense.
void CheckResponse(const net::ResponseHeader& r) {
  if (!r.sound) return;
  if (r.content_length < -1 || r.content_length > net::kLargestSize) __builtin_trap();
  if (!r.has_range) return;
  if (r.range_total < -1 || r.range_total > net::kLargestSize) __builtin_trap();
  if (r.range_first == -1) {
    if (r.range_last != -1 || r.range_total < 0) __builtin_trap();
    return;
  }
  if (r.range_first < 0 || r.range_last < r.range_first) __builtin_trap();
  if (r.range_total >= 0 && r.range_last >= r.range_total) __builtin_trap();
}

// A local file name stays one plain name inside its folder.
void CheckName(std::string_view address) {
  std::string name = net::LocalFileName(address);
  if (name == "." || name == "..") __builtin_trap();
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0' || c == ':') __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static net::HttpSocket* http = new net::HttpSocket();
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // The raw text, as a header cut anywhere would be.
  net::ParseStatusCode(input);
  net::ParseContentLength(input);
  CheckResponse(net::ParseResponseHeader(input));
  CheckName(input);
  std::string target;
  if (net::ParseRedirectTarget(input, &target)) {
    CheckName(target);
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
    int status = http->StatusCode();
    if (status >= 100 && status <= 199 && status != 101) __builtin_trap();
    http->ContentLength();
    CheckResponse(http->Response());
    http->RedirectTarget(&target);
  }
  queue.Clear();
  return 0;
}
