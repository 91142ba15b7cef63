// The XML DOM objects of the simulated device: libxml2's tree behind reference-counted node,
// node-list and attribute-map objects. Private to the device library.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "platform.h"

namespace simdev {
namespace xmldom {

// Answered by every node of ours to a query for it, so the control API can find the libxml2 node
// behind an interface pointer without trusting that the pointer is one of ours.
extern const IID IID_SimXmlNodeImpl;

// One parsed document, shared by every object made from it; freed with the last of them.
class Document {
 public:
  explicit Document(xmlDocPtr doc) : m_doc(doc) {}
  void AddRef() { ++m_refs; }
  void Release();
  xmlDocPtr doc() const { return m_doc; }

 private:
  ~Document();
  xmlDocPtr m_doc;
  int m_refs = 0;
};

// Objects of the three kinds alive now.
int& LiveObjects();

// A UTF-8 text of libxml2 as a new BSTR (null only when out of memory).
BSTR NewBstr(const xmlChar* utf8);
BSTR NewBstr(const std::u16string& text);
std::u16string Utf8ToUtf16(const char* utf8, size_t length);
std::string Utf16ToUtf8(const WCHAR* text, size_t length);

// A node: an element, attribute, text, comment, processing instruction or the document itself.
class Node final : public IXMLDOMNode {
 public:
  Node(Document* document, xmlNodePtr node);
  xmlNodePtr xml() const { return m_node; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) override;
  HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** parent) override;
  HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** childList) override;
  HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** attributeMap) override;
  HRESULT STDMETHODCALLTYPE get_text(BSTR* text) override;

 private:
  ~Node();
  Document* m_document;
  xmlNodePtr m_node;
  ULONG m_refs = 1;
};

// The children of a node as they were when the list was made (the tree is never changed).
class NodeList final : public IXMLDOMNodeList {
 public:
  NodeList(Document* document, std::vector<xmlNodePtr> items);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE get_item(long index, IXMLDOMNode** listItem) override;
  HRESULT STDMETHODCALLTYPE get_length(long* listLength) override;

 private:
  ~NodeList();
  Document* m_document;
  std::vector<xmlNodePtr> m_items;
  ULONG m_refs = 1;
};

// An element's attributes, in document order.
class AttributeMap final : public IXMLDOMNamedNodeMap {
 public:
  AttributeMap(Document* document, xmlNodePtr element);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE getNamedItem(BSTR name, IXMLDOMNode** namedItem) override;
  HRESULT STDMETHODCALLTYPE get_item(long index, IXMLDOMNode** listItem) override;
  HRESULT STDMETHODCALLTYPE get_length(long* listLength) override;

 private:
  ~AttributeMap();
  Document* m_document;
  std::vector<xmlNodePtr> m_items;
  ULONG m_refs = 1;
};

// The name a DOM gives the node: a qualified tag or attribute name, or "#text", "#comment" ...
std::string QualifiedName(xmlNodePtr node);

// How far past its own size a document's values may expand through entity references.
constexpr size_t kMaxExpansionBytes = 4u << 20;

// Readies a parsed document for the DOM: namespace declarations become attributes, and a document
// whose entity references expand past the bound is refused (false, with the line and a message).
bool PrepareDocument(xmlDocPtr doc, size_t documentBytes, int* line, std::string* message);

}  // namespace xmldom
}  // namespace simdev
