// The XML DOM interfaces of layout nodes: the subset of the published DOM that hosts and the
// plug-in use, with the published method names and argument types.
#pragma once

#include "../sim_com.h"
#include "../ole/sim_ole.h"

typedef enum tagDOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12
} DOMNodeType;

extern "C" CESIM_API const IID IID_IXMLDOMNode;
extern "C" CESIM_API const IID IID_IXMLDOMNodeList;
extern "C" CESIM_API const IID IID_IXMLDOMNamedNodeMap;

struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;

struct IXMLDOMNode : public IUnknown {
  // An element's tag name, an attribute's name, "#text" for text.
  virtual HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) = 0;
  // An attribute's or text node's value as a VT_BSTR; VT_NULL for elements (S_FALSE).
  virtual HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** parent) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** childList) = 0;
  // The attribute map; S_FALSE with null for nodes that cannot carry attributes.
  virtual HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** attributeMap) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_text(BSTR* text) = 0;
};

struct IXMLDOMNodeList : public IUnknown {
  // S_FALSE with null past the end.
  virtual HRESULT STDMETHODCALLTYPE get_item(long index, IXMLDOMNode** listItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_length(long* listLength) = 0;
};

struct IXMLDOMNamedNodeMap : public IUnknown {
  // S_FALSE with null when there is no such attribute.
  virtual HRESULT STDMETHODCALLTYPE getNamedItem(BSTR name, IXMLDOMNode** namedItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_item(long index, IXMLDOMNode** listItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_length(long* listLength) = 0;
};
