// Private to the registry's sources: the key tree and its REGEDIT4 text form.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform.h"

namespace simdev {
namespace detail {

struct RegValue {
  std::u16string name;  // empty for the key's default value
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

struct RegKey {
  std::u16string name;  // as first created; lookups ignore case
  // Keyed by the folded name, so enumeration runs in the case-blind order Windows shows.
  std::map<std::u16string, std::shared_ptr<RegKey>> children;
  std::vector<RegValue> values;  // in the order they were first set
  // Set when the key is deleted while handles to it are still open.
  bool deleted = false;
  // Levels below its root (a root is 0), bounded by kMaxKeyDepth.
  unsigned depth = 0;

  RegValue* FindValue(const std::u16string& valueName);
  RegKey* FindChild(const std::u16string& childName) const;
};

std::u16string FoldKeyName(const std::u16string& name);

// Keys nest at most this deep below a root, as in the Windows registry.
constexpr unsigned kMaxKeyDepth = 512;

// The four roots, in the order the file lists them.
enum { kRegRootCount = 4 };
extern const char* const kRegRootNames[kRegRootCount];

// The whole tree as REGEDIT4 text: every key below a root gets its section, so empty keys
// survive a reload.
std::string FormatRegedit4(const std::shared_ptr<RegKey> roots[kRegRootCount]);
// Reads REGEDIT4 text into the roots (which start empty). Lines it cannot read are skipped: the
// file is the device's own, and a damaged line must not cost the rest. A section nested deeper
// than the registry holds is not read either, but said in *refused ("LINE: why", the first one),
// so that the file is not then written back without it.
void ParseRegedit4(const std::string& text, std::shared_ptr<RegKey> roots[kRegRootCount],
                   std::string* refused = nullptr);

}  // namespace detail
}  // namespace simdev
