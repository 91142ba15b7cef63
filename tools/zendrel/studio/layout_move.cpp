#include "studio/layout_move.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "formats/plugin_class.h"

namespace zendrel {
namespace {

// The file as code units: a byte each for UTF-8 (markup and names are ASCII), a 16-bit unit each
// for UTF-16, so the same scan and splice serve both and give the bytes back unchanged.
struct Units {
  enum Kind { kBytes, kLittle, kBig } kind = kBytes;
  std::u16string text;
  std::string tail;  // an odd last byte of a UTF-16 file, kept as it was
};

Units Decode(const std::string& bytes) {
  Units u;
  const bool little = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
  const bool big = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
  if (!little && !big) {
    for (unsigned char c : bytes) u.text += static_cast<char16_t>(c);
    return u;
  }
  u.kind = little ? Units::kLittle : Units::kBig;
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    u.text += static_cast<char16_t>(little ? a | b << 8 : a << 8 | b);
  }
  u.tail = bytes.substr(i);
  return u;
}

std::string Encode(const Units& u) {
  std::string out;
  out.reserve(u.text.size() * (u.kind == Units::kBytes ? 1 : 2) + u.tail.size());
  for (char16_t c : u.text) {
    if (u.kind == Units::kBytes) {
      out += static_cast<char>(c);
    } else {
      const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
      if (u.kind == Units::kLittle) out += {low, high};
      else out += {high, low};
    }
  }
  return out + u.tail;
}

struct Attribute {
  std::string name;
  size_t valueBegin = 0, valueEnd = 0;  // inside the quotes
  char16_t quote = '"';
};

struct Tag {
  std::string name;
  size_t nameEnd = 0;  // where a new attribute goes when the tag has none
  std::vector<Attribute> attributes;
  int parent = -1;
};

bool Space(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ASCII text of a range; any other unit reads as '?', which matches no name the plug-in reads.
std::string Narrow(const std::u16string& t, size_t begin, size_t end) {
  std::string s;
  for (size_t i = begin; i < end; ++i) s += t[i] < 0x80 ? static_cast<char>(t[i]) : '?';
  return s;
}

[[noreturn]] void Unreadable() { throw LayoutEditError("the layout's text does not read as XML"); }

// The start tags of the text with their parents, skipping comments, CDATA, processing
// instructions and declarations.
std::vector<Tag> StartTags(const std::u16string& t) {
  std::vector<Tag> tags;
  std::vector<int> open;
  auto skipPast = [&](size_t from, const std::u16string& end) {
    size_t at = t.find(end, from);
    if (at == std::u16string::npos) Unreadable();
    return at + end.size();
  };
  size_t i = 0;
  while ((i = t.find(u'<', i)) != std::u16string::npos) {
    if (t.compare(i, 4, u"<!--") == 0) {
      i = skipPast(i + 4, u"-->");
    } else if (t.compare(i, 9, u"<![CDATA[") == 0) {
      i = skipPast(i + 9, u"]]>");
    } else if (t.compare(i, 2, u"<?") == 0) {
      i = skipPast(i + 2, u"?>");
    } else if (t.compare(i, 2, u"<!") == 0) {
      int brackets = 0;
      for (i += 2; i < t.size() && (t[i] != '>' || brackets > 0); ++i) brackets += t[i] == '[' ? 1 : t[i] == ']' ? -1 : 0;
      if (i >= t.size()) Unreadable();
      ++i;
    } else if (t.compare(i, 2, u"</") == 0) {
      if (open.empty()) Unreadable();
      open.pop_back();
      i = skipPast(i + 2, u">");
    } else {
      Tag tag;
      tag.parent = open.empty() ? -1 : open.back();
      size_t j = i + 1;
      while (j < t.size() && !Space(t[j]) && t[j] != '/' && t[j] != '>') ++j;
      if (j == i + 1) Unreadable();
      tag.name = Narrow(t, i + 1, j);
      tag.nameEnd = j;
      for (;;) {
        while (j < t.size() && Space(t[j])) ++j;
        if (j >= t.size()) Unreadable();
        if (t[j] == '>' || t.compare(j, 2, u"/>") == 0) break;
        Attribute a;
        const size_t nameBegin = j;
        while (j < t.size() && !Space(t[j]) && t[j] != '=' && t[j] != '>' && t[j] != '/') ++j;
        a.name = Narrow(t, nameBegin, j);
        while (j < t.size() && Space(t[j])) ++j;
        if (j >= t.size() || t[j] != '=' || a.name.empty()) Unreadable();
        ++j;
        while (j < t.size() && Space(t[j])) ++j;
        if (j >= t.size() || (t[j] != '"' && t[j] != '\'')) Unreadable();
        a.quote = t[j];
        a.valueBegin = ++j;
        while (j < t.size() && t[j] != a.quote) ++j;
        if (j >= t.size()) Unreadable();
        a.valueEnd = j++;
        tag.attributes.push_back(a);
      }
      const bool empty = t[j] == '/';
      i = j + (empty ? 2 : 1);
      tags.push_back(tag);
      if (!empty) open.push_back(static_cast<int>(tags.size()) - 1);
    }
  }
  return tags;
}

const Attribute* Find(const Tag& tag, const std::string& name) {
  for (const Attribute& a : tag.attributes)
    if (a.name == name) return &a;
  return nullptr;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The plug-in's node as the host finds it: the first "plugin" element with the plug-in's class,
// or a file that is a bare "plugin" element without one.
int PluginNode(const std::u16string& t, const std::vector<Tag>& tags) {
  int plugins = 0;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (tags[i].name != "plugin") continue;
    ++plugins;
    const Attribute* clsid = Find(tags[i], "clsid");
    if (clsid && Upper(Narrow(t, clsid->valueBegin, clsid->valueEnd)) == ZEN_PLUGIN_CLSID_TEXT)
      return static_cast<int>(i);
  }
  if (!tags.empty() && tags[0].name == "plugin" && plugins == 1 && !Find(tags[0], "clsid")) return 0;
  throw LayoutEditError("the layout has no plug-in node of this plug-in");
}

struct Splice {
  size_t at, length;
  std::u16string text;
};

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

std::string MoveElementInLayout(const std::string& bytes, const std::string& element, int index, int x, int y) {
  Units units = Decode(bytes);
  const std::u16string& t = units.text;
  const std::vector<Tag> tags = StartTags(t);
  const int node = PluginNode(t, tags);
  std::vector<const Tag*> occurrences;
  for (const Tag& tag : tags)
    if (tag.parent == node && tag.name == element) occurrences.push_back(&tag);
  if (occurrences.empty()) throw LayoutEditError("the plug-in's node has no <" + element + "> element");
  const int last = static_cast<int>(occurrences.size()) - 1;
  if (index != last)
    throw LayoutEditError("the plug-in takes <" + element + "> from its last occurrence (number " +
                          std::to_string(last) + "), not from number " + std::to_string(index));
  std::vector<Splice> splices;
  std::u16string added;  // attributes the last occurrence lacks, in the order x, y
  const Tag& target = *occurrences.back();
  const char16_t quote = target.attributes.empty() ? u'"' : target.attributes.back().quote;
  for (const auto& [name, value] : {std::pair<std::string, int>{"x", x}, {"y", y}}) {
    const Attribute* winner = nullptr;
    for (const Tag* tag : occurrences)
      if (const Attribute* a = Find(*tag, name)) winner = a;
    if (winner)
      splices.push_back({winner->valueBegin, winner->valueEnd - winner->valueBegin, Wide(std::to_string(value))});
    else
      added += u" " + Wide(name) + u"=" + quote + Wide(std::to_string(value)) + quote;
  }
  if (!added.empty()) {
    const size_t after = target.attributes.empty() ? target.nameEnd : target.attributes.back().valueEnd + 1;
    splices.push_back({after, 0, added});
  }
  // From the end back, so each splice's offset still holds.
  std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.at > b.at; });
  for (const Splice& s : splices) units.text.replace(s.at, s.length, s.text);
  return Encode(units);
}

}  // namespace zendrel
