#include "common/tag_positions.h"

#include <cctype>
#include <cstring>

namespace zendrel {
namespace {

class Cursor {
 public:
  explicit Cursor(const std::string& text) : text_(text) {}

  bool Done() const { return at_ >= text_.size(); }
  char Peek() const { return Done() ? '\0' : text_[at_]; }
  bool StartsWith(const char* s) const { return text_.compare(at_, std::strlen(s), s) == 0; }
  TextPosition Position() const { return {line_, column_}; }

  void Next() {
    if (Done()) return;
    if (text_[at_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++at_;
  }
  void Skip(size_t n) {
    for (size_t i = 0; i < n; ++i) Next();
  }
  // Moves past the next occurrence of s, or to the end.
  void SkipPast(const char* s) {
    while (!Done() && !StartsWith(s)) Next();
    Skip(std::strlen(s));
  }
  void SkipSpace() {
    while (!Done() && std::isspace(static_cast<unsigned char>(Peek()))) Next();
  }
  std::string Name() {
    std::string name;
    while (!Done()) {
      char c = Peek();
      if (std::isspace(static_cast<unsigned char>(c)) || c == '=' || c == '>' || c == '/' || c == '<') break;
      name += c;
      Next();
    }
    return name;
  }

 private:
  const std::string& text_;
  size_t at_ = 0;
  int line_ = 1, column_ = 1;
};

}  // namespace

std::vector<StartTag> ScanStartTags(const std::string& text) {
  std::vector<StartTag> tags;
  Cursor c(text);
  while (!c.Done()) {
    if (c.Peek() != '<') {
      c.Next();
      continue;
    }
    if (c.StartsWith("<!--")) {
      c.SkipPast("-->");
    } else if (c.StartsWith("<![CDATA[")) {
      c.SkipPast("]]>");
    } else if (c.StartsWith("<?")) {
      c.SkipPast("?>");
    } else if (c.StartsWith("<!") || c.StartsWith("</")) {
      c.SkipPast(">");
    } else {
      StartTag tag;
      tag.at = c.Position();
      c.Next();
      tag.name = c.Name();
      for (;;) {
        c.SkipSpace();
        if (c.Done() || c.Peek() == '>' || c.StartsWith("/>")) break;
        AttributePosition a;
        a.at = c.Position();
        a.name = c.Name();
        if (a.name.empty()) {
          c.Next();  // not well-formed; the parser has said so already
          continue;
        }
        c.SkipSpace();
        if (c.Peek() == '=') {
          c.Next();
          c.SkipSpace();
          char quote = c.Peek();
          if (quote == '"' || quote == '\'') {
            c.Next();
            while (!c.Done() && c.Peek() != quote) c.Next();
            c.Next();
          }
        }
        tag.attributes.push_back(a);
      }
      tag.endLine = c.Position().line;
      c.SkipPast(">");
      tags.push_back(tag);
    }
  }
  return tags;
}

}  // namespace zendrel
