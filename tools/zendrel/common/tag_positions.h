// Where each start tag and each of its attributes begins in a layout's text, for messages that
// point at the attribute itself: the DOM keeps only the line where a start tag ends.
#pragma once

#include <string>
#include <vector>

namespace zendrel {

struct TextPosition {
  int line = 0, column = 0;  // from 1; the column counts bytes, as compilers' messages do
};

struct AttributePosition {
  std::string name;
  TextPosition at;
};

struct StartTag {
  std::string name;
  TextPosition at;   // the '<'
  int endLine = 0;   // the line of its '>'
  std::vector<AttributePosition> attributes;
};

// The start tags of well-formed XML text in document order; comments, processing instructions,
// CDATA sections and declarations are passed over.
std::vector<StartTag> ScanStartTags(const std::string& text);

}  // namespace zendrel
