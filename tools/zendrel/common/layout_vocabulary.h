// The layout's vocabulary (formats/layout_names.h) in the host's UTF-8, for lint and the device set-up.
#pragma once

#include <string>
#include <vector>

#include "formats/layout_names.h"

namespace zendrel {

// The child elements the plug-in reads, in table order.
const std::vector<std::string>& LayoutElementNames();
// The attributes of an element, or of the node itself for "", in table order.
std::vector<std::string> LayoutAttributeNames(const std::string& element);
// The table's entry for an attribute of an element (or of the node for ""), or null.
const LayoutAttributeName* FindLayoutAttribute(const std::string& element, const std::string& name);
std::string ElementOf(const LayoutAttributeName& entry);  // "" for the node's own
std::string NameOf(const LayoutAttributeName& entry);

}  // namespace zendrel
