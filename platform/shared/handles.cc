// Ownership of the platform's handles, the same on every system: a mapped
// view and a socket move from one owner to the next and are released when
// their last owner goes.
#include <utility>

#include "platform/file.h"
#include "platform/socket.h"

namespace platform {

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

}  // namespace platform
