// The safe formatter: every text of the text table that is used as a format
// goes through it. It fills only the placeholders that the caller supplies a
// fitting argument for, copies everything else literally, and can never read
// a missing argument or write out of bounds. No outside text reaches printf.
//
// Placeholders: %s (a text argument), %d %i %u %x (an integer argument),
// each optionally with the length l, ll or I64 (%lu, %I64d, %lld...), and
// %f %g %e (any number), with an optional precision (.N, N at most 20; for
// %s the most characters taken), an optional width (at most 64) and the
// flags "-" and "0"; %% for a percent sign. Integers show the argument's own
// value; only a negative one shown with %u or %x wraps, at 32 bits unless the
// length is ll or I64. A placeholder whose argument is missing or of the
// wrong kind, an unknown conversion (%n, %p, %c, "*" widths among them) and
// a lone "%" are copied as they stand and consume no argument.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace core {

class FormatArg {
 public:
  enum class Kind { kText, kSigned, kUnsigned, kDouble };
  FormatArg(std::string_view text) : kind_(Kind::kText), text_(text) {}
  FormatArg(const char* text) : kind_(Kind::kText), text_(text ? text : "") {}
  FormatArg(const std::string& text) : kind_(Kind::kText), text_(text) {}
  FormatArg(int value) : kind_(Kind::kSigned), signed_(value) {}
  FormatArg(long value) : kind_(Kind::kSigned), signed_(value) {}
  FormatArg(long long value) : kind_(Kind::kSigned), signed_(value) {}
  FormatArg(unsigned value) : kind_(Kind::kUnsigned), unsigned_(value) {}
  FormatArg(unsigned long value) : kind_(Kind::kUnsigned), unsigned_(value) {}
  FormatArg(unsigned long long value) : kind_(Kind::kUnsigned), unsigned_(value) {}
  FormatArg(double value) : kind_(Kind::kDouble), double_(value) {}

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  int64_t signed_value() const { return signed_; }
  uint64_t unsigned_value() const { return unsigned_; }
  double double_value() const { return double_; }

 private:
  Kind kind_;
  std::string_view text_;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
  double double_ = 0;
};

// Formats `format` with `args` as described above. The result is at most
// `max_bytes` long (cut at a UTF-8 character boundary).
std::string SafeFormat(std::string_view format, std::initializer_list<FormatArg> args,
                       size_t max_bytes = 1 << 20);

}  // namespace core
