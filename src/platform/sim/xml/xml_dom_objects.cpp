// The DOM's node, node-list and attribute-map objects over a libxml2 tree.
#include "fault_injection.h"
#include "xml_dom_internal.h"

namespace simdev {
namespace xmldom {

// {5E3A7C1D-0B9F-4E62-A8D4-61C2F07B3E95}
const IID IID_SimXmlNodeImpl = {0x5E3A7C1D, 0x0B9F, 0x4E62, {0xA8, 0xD4, 0x61, 0xC2, 0xF0, 0x7B, 0x3E, 0x95}};

int& LiveObjects() {
  static int live = 0;
  return live;
}

void Document::Release() {
  if (--m_refs == 0) delete this;
}

Document::~Document() { xmlFreeDoc(m_doc); }

std::u16string Utf8ToUtf16(const char* utf8, size_t length) {
  std::u16string out;
  out.reserve(length);
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  size_t i = 0;
  while (i < length) {
    unsigned char c = s[i];
    char32_t cp;
    size_t extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else {
      cp = c & 0x07;
      extra = 3;
    }
    // libxml2 hands out well-formed UTF-8 only; a cut sequence still must not be read past.
    if (extra > 0 && i + extra >= length) {
      out.push_back(0xFFFD);
      break;
    }
    for (size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    i += extra + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(const WCHAR* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

BSTR NewBstr(const std::u16string& text) {
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

BSTR NewBstr(const xmlChar* utf8) {
  const char* s = reinterpret_cast<const char*>(utf8 ? utf8 : BAD_CAST "");
  return NewBstr(Utf8ToUtf16(s, std::strlen(s)));
}

std::string QualifiedName(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
      std::string name = reinterpret_cast<const char*>(node->name);
      if (node->ns && node->ns->prefix) name = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
      return name;
    }
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return "#document";
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE: return reinterpret_cast<const char*>(node->name);
    case XML_DTD_NODE: return node->name ? reinterpret_cast<const char*>(node->name) : "";
    default: return "";
  }
}

static DOMNodeType DomType(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return NODE_DOCUMENT;
    case XML_DTD_NODE: return NODE_DOCUMENT_TYPE;
    default: return NODE_INVALID;
  }
}

static bool HasValue(xmlNodePtr node) {
  switch (node->type) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return true;
    default: return false;
  }
}

// The node's text as the DOM gives it; an attribute's value has internal entities substituted.
static std::u16string ContentOf(xmlNodePtr node) {
  xmlChar* content = xmlNodeGetContent(node);
  if (!content) return std::u16string();
  std::u16string text = Utf8ToUtf16(reinterpret_cast<const char*>(content), std::strlen(reinterpret_cast<const char*>(content)));
  xmlFree(content);
  return text;
}

// A DOM call the fault countdown fails: its out value is cleared and the call answers that memory
// ran out, as the device's DOM does under pressure.
template <typename T>
bool Refused(T* out, T none) {
  if (!simdev::detail::InjectFault(simdev::kFaultDomCall)) return false;
  *out = none;
  return true;
}

// --- Node ------------------------------------------------------------------------------------

Node::Node(Document* document, xmlNodePtr node) : m_document(document), m_node(node) {
  m_document->AddRef();
  ++LiveObjects();
}

Node::~Node() {
  --LiveObjects();
  m_document->Release();
}

HRESULT Node::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IXMLDOMNode || riid == IID_SimXmlNodeImpl) {
    *object = static_cast<IXMLDOMNode*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG Node::AddRef() { return ++m_refs; }

ULONG Node::Release() {
  ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT Node::get_nodeName(BSTR* name) {
  if (!name) return E_INVALIDARG;
  if (Refused(name, (BSTR) nullptr)) return E_OUTOFMEMORY;
  *name = NewBstr(BAD_CAST QualifiedName(m_node).c_str());
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT Node::get_nodeValue(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  VariantInit(value);
  if (simdev::detail::InjectFault(simdev::kFaultDomCall)) return E_OUTOFMEMORY;
  if (!HasValue(m_node)) {
    value->vt = VT_NULL;
    return S_FALSE;
  }
  BSTR text = NewBstr(ContentOf(m_node));
  if (!text) return E_OUTOFMEMORY;
  value->vt = VT_BSTR;
  value->bstrVal = text;
  return S_OK;
}

HRESULT Node::get_nodeType(DOMNodeType* type) {
  if (!type) return E_INVALIDARG;
  if (Refused(type, NODE_INVALID)) return E_OUTOFMEMORY;
  *type = DomType(m_node);
  return S_OK;
}

HRESULT Node::get_parentNode(IXMLDOMNode** parent) {
  if (!parent) return E_INVALIDARG;
  if (Refused(parent, (IXMLDOMNode*) nullptr)) return E_OUTOFMEMORY;
  *parent = nullptr;
  // As in the DOM, an attribute has no parent node (its element is its owner, not its parent).
  if (m_node->type == XML_ATTRIBUTE_NODE || !m_node->parent) return S_FALSE;
  *parent = new Node(m_document, m_node->parent);
  return S_OK;
}

HRESULT Node::get_childNodes(IXMLDOMNodeList** childList) {
  if (!childList) return E_INVALIDARG;
  if (Refused(childList, (IXMLDOMNodeList*) nullptr)) return E_OUTOFMEMORY;
  std::vector<xmlNodePtr> items;
  for (xmlNodePtr child = m_node->children; child; child = child->next) {
    // The internal subset and entity declarations are not children in the DOM's sense.
    if (child->type == XML_DTD_NODE || child->type == XML_ENTITY_DECL || child->type == XML_ELEMENT_DECL ||
        child->type == XML_ATTRIBUTE_DECL)
      continue;
    items.push_back(child);
  }
  *childList = new NodeList(m_document, std::move(items));
  return S_OK;
}

HRESULT Node::get_attributes(IXMLDOMNamedNodeMap** attributeMap) {
  if (!attributeMap) return E_INVALIDARG;
  if (Refused(attributeMap, (IXMLDOMNamedNodeMap*) nullptr)) return E_OUTOFMEMORY;
  *attributeMap = nullptr;
  if (m_node->type != XML_ELEMENT_NODE) return S_FALSE;
  *attributeMap = new AttributeMap(m_document, m_node);
  return S_OK;
}

HRESULT Node::get_text(BSTR* text) {
  if (!text) return E_INVALIDARG;
  if (Refused(text, (BSTR) nullptr)) return E_OUTOFMEMORY;
  *text = NewBstr(ContentOf(m_node));
  return *text ? S_OK : E_OUTOFMEMORY;
}

// --- NodeList --------------------------------------------------------------------------------

NodeList::NodeList(Document* document, std::vector<xmlNodePtr> items)
    : m_document(document), m_items(std::move(items)) {
  m_document->AddRef();
  ++LiveObjects();
}

NodeList::~NodeList() {
  --LiveObjects();
  m_document->Release();
}

HRESULT NodeList::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IXMLDOMNodeList) {
    *object = static_cast<IXMLDOMNodeList*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG NodeList::AddRef() { return ++m_refs; }

ULONG NodeList::Release() {
  ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT NodeList::get_item(long index, IXMLDOMNode** listItem) {
  if (!listItem) return E_INVALIDARG;
  if (Refused(listItem, (IXMLDOMNode*) nullptr)) return E_OUTOFMEMORY;
  *listItem = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return S_FALSE;
  *listItem = new Node(m_document, m_items[static_cast<size_t>(index)]);
  return S_OK;
}

HRESULT NodeList::get_length(long* listLength) {
  if (!listLength) return E_INVALIDARG;
  if (Refused(listLength, 0L)) return E_OUTOFMEMORY;
  *listLength = static_cast<long>(m_items.size());
  return S_OK;
}

// --- AttributeMap ----------------------------------------------------------------------------

AttributeMap::AttributeMap(Document* document, xmlNodePtr element) : m_document(document) {
  for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next)
    m_items.push_back(reinterpret_cast<xmlNodePtr>(attribute));
  m_document->AddRef();
  ++LiveObjects();
}

AttributeMap::~AttributeMap() {
  --LiveObjects();
  m_document->Release();
}

HRESULT AttributeMap::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IXMLDOMNamedNodeMap) {
    *object = static_cast<IXMLDOMNamedNodeMap*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG AttributeMap::AddRef() { return ++m_refs; }

ULONG AttributeMap::Release() {
  ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT AttributeMap::getNamedItem(BSTR name, IXMLDOMNode** namedItem) {
  if (!name || !namedItem) return E_INVALIDARG;
  if (Refused(namedItem, (IXMLDOMNode*) nullptr)) return E_OUTOFMEMORY;
  *namedItem = nullptr;
  std::string wanted = Utf16ToUtf8(name, SysStringLen(name));
  for (xmlNodePtr attribute : m_items) {
    if (QualifiedName(attribute) == wanted) {
      *namedItem = new Node(m_document, attribute);
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT AttributeMap::get_item(long index, IXMLDOMNode** listItem) {
  if (!listItem) return E_INVALIDARG;
  if (Refused(listItem, (IXMLDOMNode*) nullptr)) return E_OUTOFMEMORY;
  *listItem = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return S_FALSE;
  *listItem = new Node(m_document, m_items[static_cast<size_t>(index)]);
  return S_OK;
}

HRESULT AttributeMap::get_length(long* listLength) {
  if (!listLength) return E_INVALIDARG;
  if (Refused(listLength, 0L)) return E_OUTOFMEMORY;
  *listLength = static_cast<long>(m_items.size());
  return S_OK;
}

}  // namespace xmldom
}  // namespace simdev
