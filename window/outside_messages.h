// What other processes may post to the launcher window through its endpoint:
// the downloader's progress, a second launcher's raise request and a close
// request. Any process of the user can reach the endpoint, so everything
// else (the engine's own notifications above all) is dropped at the door.
#pragma once

#include <cstdint>

namespace ui {

// True for the messages that other programs are meant to send.
bool AcceptedFromOutside(uint32_t message);

// Writes the trace line "drop", the message name and both parameters, for a
// message from outside that was not accepted.
void TraceDroppedMessage(uint32_t message, int64_t wparam, int64_t lparam);

}  // namespace ui
