// The "plugin" element of a home-screen layout, as the home screen hands it to the plug-in: for
// runs that load the example layout themselves (the soak, benchmarks).
#pragma once

#include <string>

#include "platform.h"

namespace testkit {

// The node itself when it is the element, else the first one below it, with one reference held;
// null when there is none.
inline IXMLDOMNode* FindPluginNode(IXMLDOMNode* node) {
  BSTR name = nullptr;
  node->get_nodeName(&name);
  const bool isPlugin = name && std::u16string(reinterpret_cast<const char16_t*>(name)) == u"plugin";
  SysFreeString(name);
  if (isPlugin) {
    node->AddRef();
    return node;
  }
  IXMLDOMNodeList* children = nullptr;
  if (FAILED(node->get_childNodes(&children)) || !children) return nullptr;
  long count = 0;
  children->get_length(&count);
  IXMLDOMNode* found = nullptr;
  for (long i = 0; i < count && !found; ++i) {
    IXMLDOMNode* child = nullptr;
    if (children->get_item(i, &child) != S_OK || !child) continue;
    found = FindPluginNode(child);
    child->Release();
  }
  children->Release();
  return found;
}

}  // namespace testkit
