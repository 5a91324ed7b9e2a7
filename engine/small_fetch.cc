// Small capped downloads with a client of their own.
#include "engine/small_fetch.h"

#include <atomic>
#include <vector>

#include "core/ini_table.h"
#include "core/launcher_table.h"
#include "net/http_socket.h"
#include "window/window.h"

namespace engine {
namespace {

// The window of the small download's client. It shows nothing (a few
// bytes need no progress) but counts the client's attempts: the client
// tries its mirrors round and round without end, and a file that no mirror
// has must instead end in a refusal. After more attempts than one whole
// round can take (every mirror with its longest redirect chain) it sets the
// client's abort flag.
class AttemptLimit : public ui::Window {
 public:
  AttemptLimit(net::HttpSocket* client, size_t limit)
      : client_(client), limit_(limit), try_connect_(core::GetText("TryConnect")) {}

 protected:
  void DoPost(ui::Notification n) override {
    if (n.message != ui::UM_STATUS_TEXT || n.text != try_connect_) return;
    if (++attempts_ > limit_) client_->set_abort(true);
  }
  int64_t DoSend(ui::Notification) override { return 0; }

 private:
  net::HttpSocket* client_;
  size_t limit_;
  size_t attempts_ = 0;  // the download thread alone counts
  std::string try_connect_;
};

std::string QuotedItem(const std::string& item) {
  return item.find(',') != std::string::npos ? "\"" + item + "\"" : item;
}

}  // namespace

std::string MirrorFirst(std::string_view url_list, int first) {
  std::vector<std::string> items;
  for (std::string item : core::SplitList(url_list, ',')) {
    core::TrimSpaces(item);
    if (!item.empty()) items.push_back(std::move(item));
  }
  if (first < 0 || static_cast<size_t>(first) >= items.size()) return std::string(url_list);
  std::string out = QuotedItem(items[static_cast<size_t>(first)]);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != static_cast<size_t>(first)) out += "," + QuotedItem(items[i]);
  }
  return out;
}

SmallFetch FetchSmallFile(Process& process, const std::string& url_list, uint64_t max_bytes) {
  net::DownloadSettings settings = process.downloader().settings();
  net::HttpSocket* client_ref = nullptr;
  std::atomic<bool> too_long{false};
  uint64_t written = 0;  // the download thread alone counts
  settings.before_write = [&, inner = settings.before_write](size_t bytes) {
    if (inner) inner(bytes);
    written += bytes;
    if (written > max_bytes && client_ref) {
      too_long.store(true);
      client_ref->set_abort(true);
    }
  };
  net::HttpSocket client(settings);
  client_ref = &client;
  size_t mirrors = core::SplitList(url_list, ',').size();
  AttemptLimit limit(&client, mirrors * static_cast<size_t>(settings.max_redirects + 1));
  client.set_window(&limit);
  // One round over the mirrors: a small file that none has is refused.
  client.set_round_limit(1);
  client.set_size_limit(max_bytes);
  SmallFetch fetch;
  // The stop request aborts this client too, so the wait needn't poll.
  Process::SideDownload side(process, client);
  if (!client.Download(url_list, false)) return fetch;
  client.Wait();
  fetch.local_path = client.local_path();
  if (process.stop_requested()) {
    fetch.result = DownloadResult::kStopped;
  } else if (client.result() == 1 && !too_long.load()) {
    fetch.result = DownloadResult::kComplete;
    fetch.mirror = client.completed_mirror();
  }
  return fetch;
}

}  // namespace engine
