// What the platform's handles do the same on every system: a file, a mapped
// view and a socket move from one owner to the next and are released when
// their last owner goes; a socket sends a whole buffer.
#include <utility>

#include "platform/file.h"
#include "platform/socket.h"

namespace platform {

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

MappedView::~MappedView() { Unmap(); }

MappedView::MappedView(MappedView&& other) noexcept
    : data_(other.data_),
      base_(other.base_),
      length_(other.length_),
      mapped_length_(other.mapped_length_) {
  other.data_ = nullptr;
  other.base_ = nullptr;
  other.length_ = other.mapped_length_ = 0;
}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
  if (this != &other) {
    Unmap();
    std::swap(data_, other.data_);
    std::swap(base_, other.base_);
    std::swap(length_, other.length_);
    std::swap(mapped_length_, other.mapped_length_);
  }
  return *this;
}

Socket::~Socket() { Close(); }

Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool Socket::SendAll(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    IoResult r = Send(p, size);
    if (r.status == IoResult::kWouldBlock) {
      if (WaitWritable(1000) == WaitResult::kError) return false;
      continue;
    }
    if (r.status != IoResult::kOk) return false;
    p += r.bytes;
    size -= r.bytes;
  }
  return true;
}

}  // namespace platform
