// The registry's REGEDIT4 text: what the device keeps in its root and what hosts read back.
#include <cstdio>

#include "../device_internal.h"
#include "registry_internal.h"

namespace simdev {
namespace detail {

const char* const kRegRootNames[kRegRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                   "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

std::u16string FoldKeyName(const std::u16string& name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = FoldNameUnit(c);
  return folded;
}

RegValue* RegKey::FindValue(const std::u16string& valueName) {
  const std::u16string folded = FoldKeyName(valueName);
  for (RegValue& v : values) {
    if (FoldKeyName(v.name) == folded) return &v;
  }
  return nullptr;
}

RegKey* RegKey::FindChild(const std::u16string& childName) const {
  auto it = children.find(FoldKeyName(childName));
  return it == children.end() ? nullptr : it->second.get();
}

namespace {

std::string Quote(const std::u16string& text) {
  std::string out = "\"";
  for (char c : ToUtf8(text)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// A REG_SZ is written as a quoted string only when reading that string back gives the same
// bytes: one terminator at the end, no other NUL, no line break, valid UTF-16.
bool StringFormKeepsBytes(const std::vector<uint8_t>& data, std::u16string* text) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  std::u16string units;
  for (size_t i = 0; i < data.size(); i += 2) units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  if (units.back() != 0) return false;
  units.pop_back();
  for (char16_t c : units) {
    if (c == 0 || c == u'\r' || c == u'\n') return false;
  }
  if (FromUtf8(ToUtf8(units)) != units) return false;
  *text = units;
  return true;
}

// Hex data wrapped as regedit wraps it: a trailing backslash, the next line indented by two.
void AppendHex(std::string& line, std::string& out, const std::vector<uint8_t>& data) {
  char byte[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    line += byte;
    if (i + 1 < data.size()) {
      line += ',';
      if (line.size() > 76) {
        out += line + "\\\n";
        line = "  ";
      }
    }
  }
  out += line + "\n";
}

void FormatValue(const RegValue& v, std::string& out) {
  std::string line = v.name.empty() ? "@=" : Quote(v.name) + "=";
  std::u16string text;
  if (v.type == REG_SZ && StringFormKeepsBytes(v.data, &text)) {
    out += line + Quote(text) + "\n";
    return;
  }
  if (v.type == REG_DWORD && v.data.size() == 4) {
    char dword[24];
    const uint32_t value = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (uint32_t(v.data[3]) << 24);
    std::snprintf(dword, sizeof dword, "dword:%08x", value);
    out += line + dword + "\n";
    return;
  }
  if (v.type == REG_BINARY) {
    line += "hex:";
  } else {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(v.type));
    line += prefix;
  }
  AppendHex(line, out, v.data);
}

// Every key below a root in order, each section after its parent's; a stack rather than
// recursion, though the depth is bounded.
void FormatTree(const RegKey& root, const std::string& rootName, std::string& out) {
  struct Pending {
    const RegKey* key;
    std::string path;
  };
  std::vector<Pending> stack = {{&root, rootName}};
  while (!stack.empty()) {
    Pending item = std::move(stack.back());
    stack.pop_back();
    const RegKey& key = *item.key;
    if (item.key != &root || !key.values.empty()) {
      out += "[" + item.path + "]\n";
      for (const RegValue& v : key.values) FormatValue(v, out);
      out += "\n";
    }
    // Pushed in reverse, so the children come out in their order.
    for (auto child = key.children.rbegin(); child != key.children.rend(); ++child)
      stack.push_back({child->second.get(), item.path + "\\" + ToUtf8(child->second->name)});
  }
}

// --- reading -----------------------------------------------------------------------------------

// Reads a quoted, backslash-escaped text starting at s[pos] == '"'; pos ends past the quote.
bool ReadQuoted(const std::string& s, size_t& pos, std::string* text) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  text->clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c == '\\' && pos < s.size()) c = s[pos++];
    *text += c;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ReadHexBytes(const std::string& s, size_t pos, std::vector<uint8_t>* data) {
  data->clear();
  while (pos < s.size()) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    if (pos >= s.size()) break;
    const int hi = HexDigit(s[pos]);
    const int lo = pos + 1 < s.size() ? HexDigit(s[pos + 1]) : -1;
    if (hi < 0 || lo < 0) return false;
    data->push_back(static_cast<uint8_t>(hi * 16 + lo));
    pos += 2;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    if (pos < s.size()) {
      if (s[pos] != ',') return false;
      ++pos;
    }
  }
  return true;
}

bool ReadData(const std::string& s, size_t pos, RegValue* v) {
  if (pos < s.size() && s[pos] == '"') {
    std::string text;
    if (!ReadQuoted(s, pos, &text)) return false;
    std::u16string units = FromUtf8(text);
    units += u'\0';
    v->type = REG_SZ;
    v->data.clear();
    for (char16_t c : units) {
      v->data.push_back(static_cast<uint8_t>(c & 0xFF));
      v->data.push_back(static_cast<uint8_t>(c >> 8));
    }
    return true;
  }
  const std::string rest = s.substr(pos);
  if (rest.compare(0, 6, "dword:") == 0) {
    if (rest.size() != 14) return false;
    uint32_t value = 0;
    for (size_t i = 6; i < 14; ++i) {
      const int d = HexDigit(rest[i]);
      if (d < 0) return false;
      value = value * 16 + static_cast<uint32_t>(d);
    }
    v->type = REG_DWORD;
    v->data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
               static_cast<uint8_t>(value >> 24)};
    return true;
  }
  if (rest.compare(0, 4, "hex:") == 0) {
    v->type = REG_BINARY;
    return ReadHexBytes(rest, 4, &v->data);
  }
  if (rest.compare(0, 4, "hex(") == 0) {
    const size_t close = rest.find("):");
    if (close == std::string::npos || close == 4) return false;
    DWORD type = 0;
    for (size_t i = 4; i < close; ++i) {
      const int d = HexDigit(rest[i]);
      if (d < 0) return false;
      type = type * 16 + static_cast<DWORD>(d);
    }
    v->type = type;
    return ReadHexBytes(rest, close + 2, &v->data);
  }
  return false;
}

std::vector<std::u16string> SplitKeyPath(const std::string& path) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(FromUtf8(path.substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

int RootIndex(const std::u16string& name) {
  for (int i = 0; i < kRegRootCount; ++i) {
    if (FoldKeyName(FromUtf8(kRegRootNames[i])) == FoldKeyName(name)) return i;
  }
  return -1;
}

// The key a section names, created on the way; null for a root we do not know.
RegKey* OpenSection(const std::string& path, std::shared_ptr<RegKey> roots[kRegRootCount], bool create) {
  const std::vector<std::u16string> parts = SplitKeyPath(path);
  if (parts.empty() || parts.size() - 1 > kMaxKeyDepth) return nullptr;
  const int root = RootIndex(parts[0]);
  if (root < 0) return nullptr;
  RegKey* key = roots[root].get();
  for (size_t i = 1; i < parts.size() && key; ++i) {
    RegKey* child = key->FindChild(parts[i]);
    if (!child && create) {
      auto made = std::make_shared<RegKey>();
      made->name = parts[i];
      made->depth = static_cast<unsigned>(i);
      child = made.get();
      key->children[FoldKeyName(parts[i])] = made;
    }
    key = child;
  }
  return key;
}

void DeleteSection(const std::string& path, std::shared_ptr<RegKey> roots[kRegRootCount]) {
  const size_t cut = path.rfind('\\');
  if (cut == std::string::npos) return;
  RegKey* parent = OpenSection(path.substr(0, cut), roots, false);
  if (parent) parent->children.erase(FoldKeyName(FromUtf8(path.substr(cut + 1))));
}

}  // namespace

std::string FormatRegedit4(const std::shared_ptr<RegKey> roots[kRegRootCount]) {
  std::string out = "REGEDIT4\n\n";
  for (int i = 0; i < kRegRootCount; ++i) FormatTree(*roots[i], kRegRootNames[i], out);
  return out;
}

void ParseRegedit4(const std::string& text, std::shared_ptr<RegKey> roots[kRegRootCount], std::string* refused) {
  std::vector<std::string> lines;
  std::vector<size_t> numbers;  // the file's line each of lines begins on
  size_t start = 0;
  for (size_t number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A continued hex line carries on, without its indent, on the next one.
    if (!lines.empty() && !lines.back().empty() && lines.back().back() == '\\') {
      lines.back().pop_back();
      const size_t first = line.find_first_not_of(" \t");
      lines.back() += first == std::string::npos ? "" : line.substr(first);
    } else {
      lines.push_back(line);
      numbers.push_back(number);
    }
    start = end + 1;
  }

  RegKey* current = nullptr;
  for (size_t index = 0; index < lines.size(); ++index) {
    const std::string& line = lines[index];
    if (line.empty() || line[0] == ';' || line == "REGEDIT4") continue;
    if (line[0] == '[') {
      if (line.back() != ']') {
        current = nullptr;
        continue;
      }
      const std::string path = line.substr(1, line.size() - 2);
      if (!path.empty() && path[0] == '-') {
        DeleteSection(path.substr(1), roots);
        current = nullptr;
      } else {
        current = OpenSection(path, roots, true);
        const size_t parts = current || !refused || !refused->empty() ? 0 : SplitKeyPath(path).size();
        if (parts > kMaxKeyDepth + 1)
          *refused = std::to_string(numbers[index]) + ": the key is " + std::to_string(parts - 1) +
                     " levels deep, deeper than the " + std::to_string(kMaxKeyDepth) + " the registry holds";
      }
      continue;
    }
    if (!current) continue;
    size_t pos = 0;
    std::string name;
    if (line[0] == '@') {
      pos = 1;
    } else if (!ReadQuoted(line, pos, &name)) {
      continue;
    }
    if (pos >= line.size() || line[pos] != '=') continue;
    ++pos;
    const std::u16string valueName = FromUtf8(name);
    if (line.compare(pos, std::string::npos, "-") == 0) {
      for (auto it = current->values.begin(); it != current->values.end(); ++it) {
        if (FoldKeyName(it->name) == FoldKeyName(valueName)) {
          current->values.erase(it);
          break;
        }
      }
      continue;
    }
    RegValue value;
    value.name = valueName;
    if (!ReadData(line, pos, &value)) continue;
    if (RegValue* existing = current->FindValue(valueName)) {
      existing->type = value.type;
      existing->data = value.data;
    } else {
      current->values.push_back(value);
    }
  }
}

}  // namespace detail
}  // namespace simdev
