// msxml3's DOM objects handed out wrapped, so that a test can tell how many are still held: msxml3
// keeps no count a program can read. Every node, list and map reached from a wrapped object comes
// wrapped too.
#pragma once

#include <windows.h>
#include <msxml.h>

namespace testplatform {

// Takes over the reference of inner and answers a wrapper holding one reference.
IXMLDOMNode* CountedDomNode(IXMLDOMNode* inner);
// Wrappers alive now.
long LiveCountedDomObjects();

}  // namespace testplatform
