#include "common/layout_vocabulary.h"

#include <unordered_map>

#include "device_control.h"

namespace zendrel {

const std::vector<std::string>& LayoutElementNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const LayoutElementName& e : kLayoutElements) list.push_back(simdev::ToUtf8(e.name));
    return list;
  }();
  return names;
}

std::string ElementOf(const LayoutAttributeName& entry) { return entry.element ? simdev::ToUtf8(entry.element) : ""; }

std::string NameOf(const LayoutAttributeName& entry) { return simdev::ToUtf8(entry.name); }

std::vector<std::string> LayoutAttributeNames(const std::string& element) {
  std::vector<std::string> names;
  for (const LayoutAttributeName& entry : kLayoutAttributes)
    if (ElementOf(entry) == element) names.push_back(NameOf(entry));
  return names;
}

const LayoutAttributeName* FindLayoutAttribute(const std::string& element, const std::string& name) {
  // Asked once for each attribute of a layout, which may hold many thousands.
  static const std::unordered_map<std::string, const LayoutAttributeName*> byName = [] {
    std::unordered_map<std::string, const LayoutAttributeName*> map;
    for (const LayoutAttributeName& entry : kLayoutAttributes) map.emplace(ElementOf(entry) + '\0' + NameOf(entry), &entry);
    return map;
  }();
  auto found = byName.find(element + '\0' + name);
  return found == byName.end() ? nullptr : found->second;
}

}  // namespace zendrel
