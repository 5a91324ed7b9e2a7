// The download driver's decision on an answer that may send it elsewhere:
// whether a status and Location make a redirect, whether it may be
// followed, and the address of the next attempt. A pure function of its
// inputs, so the driver and the fuzzer run the same rule.
#pragma once

#include <string>
#include <string_view>

namespace net {

enum class RedirectAction {
  // Not a redirect: the answer is handled like any other.
  kNone,
  // Fetch `next_url` in a new attempt on the same mirror.
  kFollow,
  // A redirect that must not be followed (`why` says which rule): the
  // attempt fails and the next mirror is tried.
  kRefuse,
  // A redirect past the chain's limit: the next mirror is tried.
  kGiveUp,
};

struct RedirectStep {
  RedirectAction action = RedirectAction::kNone;
  // The address of the next attempt (kFollow only): an address that
  // SplitUrl accepts, with no byte below 0x21 and no 0x7F in it, so it can
  // neither add a line to a request nor drive a terminal that shows it.
  std::string next_url;
  // Why a redirect was refused (kRefuse only), for the debugger output; it
  // never quotes the target.
  const char* why = "";
};

// The step after an answer with `status` and Location `location` (blanks
// trimmed, "" when there was none) to a request for `url`, after
// `redirects_so_far` redirects followed from the mirror's own item, with at
// most `max_redirects` allowed in one chain.
// - A status from 300 to 398 with a Location is a redirect; anything else is
//   kNone.
// - The target is resolved against `url` (ResolveRedirect). It is refused
//   when it leaves https for http, or when the result is no address that
//   SplitUrl accepts (another scheme, user information such as
//   "user:pass@", a bad host or port).
// - A redirect that may be followed is kFollow while `redirects_so_far` is
//   below `max_redirects`, else kGiveUp.
// - The next address is the resolved one with every byte below 0x21 and
//   0x7F written as "%XX": SplitUrl gives the same host, port and object for
//   both.
RedirectStep DecideRedirect(std::string_view url, int status, std::string_view location,
                            int redirects_so_far, int max_redirects);

}  // namespace net
