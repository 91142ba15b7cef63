#include "common/layout_vocabulary.h"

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
  for (const LayoutAttributeName& entry : kLayoutAttributes)
    if (ElementOf(entry) == element && NameOf(entry) == name) return &entry;
  return nullptr;
}

}  // namespace zendrel
