#include "text_lines.h"

#include "common/errors.h"

namespace zendrel {

TextLines::TextLines(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {
  int b0 = Byte(), b1 = Byte(), b2 = -1;
  if (b0 == 0xFF && b1 == 0xFE) {
    kind_ = Kind::Utf16Le;
    bom_ = true;
    return;
  }
  if (b0 == 0xFE && b1 == 0xFF) {
    kind_ = Kind::Utf16Be;
    bom_ = true;
    return;
  }
  if (b0 == 0xEF && b1 == 0xBB && (b2 = Byte()) == 0xBF) {
    bom_ = true;
    return;
  }
  // UTF-16 without a mark shows as an ASCII character beside a zero byte.
  if (b0 > 0 && b0 < 0x80 && b1 == 0) kind_ = Kind::Utf16Le;
  else if (b0 == 0 && b1 > 0 && b1 < 0x80) kind_ = Kind::Utf16Be;
  at_ = 0;  // the bytes looked at are read again as text
}

const char* TextLines::Encoding() const {
  switch (kind_) {
    case Kind::Utf16Le: return bom_ ? "UTF-16 LE" : "UTF-16 LE without a byte-order mark";
    case Kind::Utf16Be: return bom_ ? "UTF-16 BE" : "UTF-16 BE without a byte-order mark";
    default: return bom_ ? "UTF-8 with a byte-order mark" : "UTF-8";
  }
}

int TextLines::Byte() {
  if (at_ == size_) {
    // The constructor's look-ahead stays in the buffer; only an exhausted buffer is refilled.
    in_.read(buffer_, sizeof buffer_);
    size_t got = static_cast<size_t>(in_.gcount());
    if (got == 0) return -1;
    size_ = got;
    at_ = 0;
  }
  return static_cast<unsigned char>(buffer_[at_++]);
}

void TextLines::Fail(const std::string& why) const {
  throw InputError(name_, static_cast<int64_t>(number_ + 1), why);
}

long TextLines::CodePoint() {
  if (kind_ == Kind::Utf8) return Byte();
  auto unit = [&]() -> long {
    int a = Byte();
    if (a < 0) return -1;
    int b = Byte();
    if (b < 0) Fail("the file ends inside a UTF-16 character");
    return kind_ == Kind::Utf16Le ? (b << 8 | a) : (a << 8 | b);
  };
  long u = unit();
  if (u < 0xD800 || u > 0xDFFF) return u;
  long low = u <= 0xDBFF ? unit() : -1;
  if (low < 0xDC00 || low > 0xDFFF) Fail("a broken UTF-16 surrogate pair");
  return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
}

bool TextLines::Next(std::string* line) {
  line->clear();
  long c = pending_ != -2 ? pending_ : CodePoint();
  pending_ = -2;
  if (c < 0) return false;
  for (; c >= 0 && c != '\n'; c = CodePoint()) {
    if (c == '\r') {
      long next = CodePoint();
      if (next != '\n') pending_ = next;  // a lone CR ends a line too
      break;
    }
    if (c == 0) Fail("a NUL byte: this is not a text file");
    if (line->size() >= kMaxLine)
      Fail("a line longer than " + std::to_string(kMaxLine) + " bytes: this is not a battery log");
    if (c < 0x80) {
      *line += static_cast<char>(c);
    } else if (kind_ == Kind::Utf8) {
      *line += static_cast<char>(c);
    } else if (c < 0x800) {
      *line += static_cast<char>(0xC0 | c >> 6);
      *line += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *line += static_cast<char>(0xE0 | c >> 12);
      *line += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      *line += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *line += static_cast<char>(0xF0 | c >> 18);
      *line += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      *line += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      *line += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  ++number_;
  return true;
}

}  // namespace zendrel
