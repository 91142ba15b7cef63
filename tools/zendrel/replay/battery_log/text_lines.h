// The lines of a text file in the encodings loggers write: UTF-8 with or without a byte-order mark,
// UTF-16 little- or big-endian. Read in pieces, so a file's size never sets the memory used.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace zendrel {

class TextLines {
 public:
  // No real log has a line this long; a file of NUL bytes or a binary file stops here.
  static constexpr size_t kMaxLine = 64 * 1024;

  TextLines(std::istream& in, std::string name);

  // The next line as UTF-8, without its end. False at the end of the file. Throws InputError on a
  // line longer than kMaxLine, a NUL byte or a broken UTF-16 sequence.
  bool Next(std::string* line);
  // The number of the line Next returned last, from 1.
  uint64_t Number() const { return number_; }
  const char* Encoding() const;

 private:
  enum class Kind { Utf8, Utf16Le, Utf16Be };
  int Byte();
  // The next code point, -1 at the end.
  long CodePoint();
  [[noreturn]] void Fail(const std::string& why) const;

  std::istream& in_;
  std::string name_;
  Kind kind_ = Kind::Utf8;
  bool bom_ = false;
  char buffer_[1 << 16];
  size_t size_ = 0, at_ = 0;
  long pending_ = -2;  // a code point read ahead after a lone CR; -2 for none
  uint64_t number_ = 0;
};

}  // namespace zendrel
