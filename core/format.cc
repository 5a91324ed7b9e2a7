// The safe formatter: a small printf subset that takes its arguments from a
// typed list, so a hostile format can only ever produce text.
#include "core/format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/text.h"

namespace core {
namespace {

constexpr int kMaxWidth = 64;
constexpr int kMaxPrecision = 20;

// One parsed placeholder: "%" flags width .precision length conversion.
struct Spec {
  bool left = false;
  bool zero = false;
  int width = 0;
  int precision = -1;
  bool wide_int = false;  // ll or I64: 64-bit; otherwise 32-bit like Windows' long
  char conversion = 0;
  size_t length = 0;  // bytes of the placeholder in the format
};

// Reads a decimal number of at most `limit`; false when it is larger.
bool ReadNumber(std::string_view f, size_t* i, int limit, int* value) {
  int v = 0;
  while (*i < f.size() && f[*i] >= '0' && f[*i] <= '9') {
    v = v * 10 + (f[*i] - '0');
    if (v > limit) return false;
    ++*i;
  }
  *value = v;
  return true;
}

// Parses the placeholder that starts at f[start] == '%'. False when it is not
// one we fill (it is then copied literally).
bool ParseSpec(std::string_view f, size_t start, Spec* spec) {
  size_t i = start + 1;
  for (; i < f.size() && (f[i] == '-' || f[i] == '0'); ++i) {
    if (f[i] == '-') spec->left = true;
    if (f[i] == '0') spec->zero = true;
  }
  if (!ReadNumber(f, &i, kMaxWidth, &spec->width)) return false;
  if (i < f.size() && f[i] == '.') {
    ++i;
    if (!ReadNumber(f, &i, kMaxPrecision, &spec->precision)) return false;
  }
  if (f.compare(i, 3, "I64") == 0) {
    spec->wide_int = true;
    i += 3;
  } else if (f.compare(i, 2, "ll") == 0) {
    spec->wide_int = true;
    i += 2;
  } else if (i < f.size() && f[i] == 'l') {
    ++i;
  }
  if (i >= f.size()) return false;
  char c = f[i];
  switch (c) {
    case 's':
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'f':
    case 'g':
    case 'e':
      break;
    default:
      return false;
  }
  spec->conversion = c;
  spec->length = i + 1 - start;
  return true;
}

bool Fits(const Spec& spec, const FormatArg& arg) {
  switch (spec.conversion) {
    case 's':
      return arg.kind() == FormatArg::Kind::kText;
    case 'f':
    case 'g':
    case 'e':
      return arg.kind() != FormatArg::Kind::kText;
    default:
      return arg.kind() == FormatArg::Kind::kSigned || arg.kind() == FormatArg::Kind::kUnsigned;
  }
}

// Pads `body` (whose length in characters is `chars`) to the placeholder's width.
void AppendPadded(const Spec& spec, std::string_view body, size_t chars, std::string* out) {
  size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > chars ? spec.width - chars : 0;
  if (!spec.left) out->append(pad, ' ');
  out->append(body);
  if (spec.left) out->append(pad, ' ');
}

void AppendText(const Spec& spec, std::string_view text, std::string* out) {
  // A precision limits the characters taken; the cut never splits one.
  size_t chars = 0;
  size_t end = 0;
  while (end < text.size() && (spec.precision < 0 || chars < static_cast<size_t>(spec.precision))) {
    DecodeUtf8(text, &end);
    ++chars;
  }
  AppendPadded(spec, text.substr(0, end), chars, out);
}

// Builds a printf directive from the parsed, bounded pieces only (never from
// the caller's text) and formats one number into a fixed buffer.
template <typename T>
void AppendNumber(const Spec& spec, const char* length, char conversion, T value,
                  std::string* out) {
  char directive[16];
  std::snprintf(directive, sizeof(directive), "%%%s%s*.*%s%c", spec.left ? "-" : "",
                spec.zero && !spec.left ? "0" : "", length, conversion);
  char buffer[512];
  int n = std::snprintf(buffer, sizeof(buffer), directive, spec.width, spec.precision, value);
  if (n < 0) return;
  out->append(buffer, std::min(static_cast<size_t>(n), sizeof(buffer) - 1));
}

void AppendInteger(const Spec& spec, const FormatArg& arg, std::string* out) {
  bool is_signed = arg.kind() == FormatArg::Kind::kSigned;
  if (spec.conversion == 'd' || spec.conversion == 'i') {
    if (is_signed) {
      AppendNumber(spec, "ll", 'd', static_cast<long long>(arg.signed_value()), out);
    } else {
      AppendNumber(spec, "ll", 'u', static_cast<unsigned long long>(arg.unsigned_value()), out);
    }
    return;
  }
  uint64_t value = arg.unsigned_value();
  if (is_signed) {
    // A negative value shown unsigned wraps at the placeholder's width, as
    // printf would show it.
    value = static_cast<uint64_t>(arg.signed_value());
    if (!spec.wide_int && arg.signed_value() < 0) value &= 0xFFFFFFFFu;
  }
  AppendNumber(spec, "ll", spec.conversion, static_cast<unsigned long long>(value), out);
}

void AppendDouble(const Spec& spec, const FormatArg& arg, std::string* out) {
  double value = arg.double_value();
  if (arg.kind() == FormatArg::Kind::kSigned) value = static_cast<double>(arg.signed_value());
  if (arg.kind() == FormatArg::Kind::kUnsigned) value = static_cast<double>(arg.unsigned_value());
  AppendNumber(spec, "", spec.conversion, value, out);
}

// Cuts `out` to at most `max_bytes`, never inside a UTF-8 sequence.
void CutAtBoundary(std::string* out, size_t max_bytes) {
  if (out->size() <= max_bytes) return;
  size_t cut = max_bytes;
  for (int back = 0;
       back < 3 && cut > 0 && (static_cast<unsigned char>((*out)[cut]) & 0xC0) == 0x80; ++back) {
    --cut;
  }
  out->resize(cut);
}

}  // namespace

std::string SafeFormat(std::string_view format, std::initializer_list<FormatArg> args,
                       size_t max_bytes) {
  std::vector<const FormatArg*> list;
  list.reserve(args.size());
  for (const FormatArg& arg : args) list.push_back(&arg);
  size_t next = 0;
  std::string out;
  size_t i = 0;
  while (i < format.size() && out.size() <= max_bytes) {
    size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) percent = format.size();
    out.append(format.substr(i, percent - i));
    i = percent;
    if (i >= format.size()) break;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out.push_back('%');
      i += 2;
      continue;
    }
    Spec spec;
    if (!ParseSpec(format, i, &spec) || next >= list.size() || !Fits(spec, *list[next])) {
      out.push_back('%');
      ++i;
      continue;
    }
    const FormatArg& arg = *list[next++];
    if (spec.conversion == 's') {
      AppendText(spec, arg.text(), &out);
    } else if (spec.conversion == 'f' || spec.conversion == 'g' || spec.conversion == 'e') {
      AppendDouble(spec, arg, &out);
    } else {
      AppendInteger(spec, arg, &out);
    }
    i += spec.length;
  }
  CutAtBoundary(&out, max_bytes);
  return out;
}

}  // namespace core
