// The wrappers forward the reading part of the DOM, which is what a host's layout offers the
// plug-in; what would change the document, or reach an object outside the count (its document,
// a type definition, a transformation), is refused with E_NOTIMPL.
#include "support/dom_counting_win32.h"

namespace testplatform {
namespace {

// Number of wrappers alive, raised in the Wrapper constructor and lowered in its destructor, both
// interlocked so that releases on different threads are not lost.
volatile LONG g_live = 0;

// Declared ahead because Out needs them, while the List and Map classes they create use Out in
// turn.
IXMLDOMNodeList* CountedList(IXMLDOMNodeList* inner);
IXMLDOMNamedNodeMap* CountedMap(IXMLDOMNamedNodeMap* inner);

// These overloads let Out pick the wrapper from the pointer type. An interface without an overload
// cannot go through Out, so it cannot be wrapped as the wrong kind.
IXMLDOMNode* Counted(IXMLDOMNode* inner) { return CountedDomNode(inner); }
IXMLDOMNodeList* Counted(IXMLDOMNodeList* inner) { return CountedList(inner); }
IXMLDOMNamedNodeMap* Counted(IXMLDOMNamedNodeMap* inner) { return CountedMap(inner); }

// Calls inner with an out-pointer of its own and hands the caller a wrapper of what came back;
// a null out-pointer goes through, so the answer to it is msxml3's.
template <typename T, typename Call>
HRESULT Out(T** out, Call call) {
  if (out == nullptr) return call(nullptr);
  // Starts as null so that a call which fails without writing its result hands the caller null,
  // not a wrapper around a stray pointer.
  T* raw = nullptr;
  const HRESULT hr = call(&raw);
  *out = raw != nullptr ? Counted(raw) : nullptr;
  // The code is passed on as it came, so a success code that comes with no object, such as S_FALSE
  // for a missing child, still reaches the caller together with null.
  return hr;
}

// IUnknown and IDispatch of a wrapper; the type information is not offered.
template <typename Interface>
class Wrapper : public Interface {
 public:
  // Takes over the caller's reference to inner: there is no AddRef here, and the destructor does
  // the one matching Release. The IID is kept by reference, so it must outlive the wrapper, as the
  // global IID constants passed by the derived classes do.
  Wrapper(Interface* inner, const IID& iid) : inner_(inner), iid_(iid) { InterlockedIncrement(&g_live); }
  // Virtual because Release deletes through this base class. The inner object is released before
  // the count drops, so a wrapper no longer counted has also let go of its node.
  virtual ~Wrapper() {
    inner_->Release();
    InterlockedDecrement(&g_live);
  }
  HRESULT WINAPI QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    // Only the interface being wrapped and its two bases are answered, each with the wrapper
    // itself. A request for a more specific one, such as IXMLDOMElement, is not passed to inner,
    // since the answer would be an object outside the count.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, iid_)) {
      *ppv = static_cast<Interface*>(this);
      // The pointer handed out carries a reference of its own, which the caller must release.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    // The out-pointer is nulled before this, as COM requires of a failed query.
    return E_NOINTERFACE;
  }
  ULONG WINAPI AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  ULONG WINAPI Release() override {
    // The result is kept in a local because the members are gone once the object has deleted
    // itself.
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return ULONG(left);
  }
  HRESULT WINAPI GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT WINAPI GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT WINAPI GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Late-bound calls are refused too; forwarded to inner, they could return nodes that were never
  // wrapped.
  HRESULT WINAPI Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  // Holds one reference for the whole life of the wrapper and is never null, since null is
  // filtered out before a wrapper is created.
  Interface* inner_;

 private:
  const IID& iid_;
  // Starts at 1, the reference that belongs to whoever receives the new wrapper, so Out does not
  // need to call AddRef.
  volatile LONG refs_ = 1;
};

// Simple values such as names, text and types come straight from the inner node; nodes, lists and
// maps come back through Out. Every such call makes a new wrapper, so reaching the same node twice
// gives two different pointers, and callers cannot test for the same node by comparing them.
class Node : public Wrapper<IXMLDOMNode> {
 public:
  explicit Node(IXMLDOMNode* inner) : Wrapper(inner, IID_IXMLDOMNode) {}
  HRESULT WINAPI get_nodeName(BSTR* name) override { return inner_->get_nodeName(name); }
  HRESULT WINAPI get_nodeValue(VARIANT* value) override { return inner_->get_nodeValue(value); }
  HRESULT WINAPI put_nodeValue(VARIANT) override { return E_NOTIMPL; }
  HRESULT WINAPI get_nodeType(DOMNodeType* type) override { return inner_->get_nodeType(type); }
  // A parent is wrapped like a child: walking up and down again adds live wrappers, each of which
  // needs its own Release.
  HRESULT WINAPI get_parentNode(IXMLDOMNode** parent) override {
    return Out(parent, [&](IXMLDOMNode** p) { return inner_->get_parentNode(p); });
  }
  HRESULT WINAPI get_childNodes(IXMLDOMNodeList** list) override {
    return Out(list, [&](IXMLDOMNodeList** p) { return inner_->get_childNodes(p); });
  }
  HRESULT WINAPI get_firstChild(IXMLDOMNode** child) override {
    return Out(child, [&](IXMLDOMNode** p) { return inner_->get_firstChild(p); });
  }
  HRESULT WINAPI get_lastChild(IXMLDOMNode** child) override {
    return Out(child, [&](IXMLDOMNode** p) { return inner_->get_lastChild(p); });
  }
  HRESULT WINAPI get_previousSibling(IXMLDOMNode** sibling) override {
    return Out(sibling, [&](IXMLDOMNode** p) { return inner_->get_previousSibling(p); });
  }
  HRESULT WINAPI get_nextSibling(IXMLDOMNode** sibling) override {
    return Out(sibling, [&](IXMLDOMNode** p) { return inner_->get_nextSibling(p); });
  }
  HRESULT WINAPI get_attributes(IXMLDOMNamedNodeMap** map) override {
    return Out(map, [&](IXMLDOMNamedNodeMap** p) { return inner_->get_attributes(p); });
  }
  // The refused calls do not touch their out-pointers, so a caller has to go by the HRESULT and
  // not by what the pointer holds.
  HRESULT WINAPI insertBefore(IXMLDOMNode*, VARIANT, IXMLDOMNode**) override { return E_NOTIMPL; }
  HRESULT WINAPI replaceChild(IXMLDOMNode*, IXMLDOMNode*, IXMLDOMNode**) override { return E_NOTIMPL; }
  HRESULT WINAPI removeChild(IXMLDOMNode*, IXMLDOMNode**) override { return E_NOTIMPL; }
  HRESULT WINAPI appendChild(IXMLDOMNode*, IXMLDOMNode**) override { return E_NOTIMPL; }
  HRESULT WINAPI hasChildNodes(VARIANT_BOOL* has) override { return inner_->hasChildNodes(has); }
  HRESULT WINAPI get_ownerDocument(IXMLDOMDocument**) override { return E_NOTIMPL; }
  HRESULT WINAPI cloneNode(VARIANT_BOOL, IXMLDOMNode**) override { return E_NOTIMPL; }
  HRESULT WINAPI get_nodeTypeString(BSTR* type) override { return inner_->get_nodeTypeString(type); }
  HRESULT WINAPI get_text(BSTR* text) override { return inner_->get_text(text); }
  HRESULT WINAPI put_text(BSTR) override { return E_NOTIMPL; }
  HRESULT WINAPI get_specified(VARIANT_BOOL* specified) override { return inner_->get_specified(specified); }
  HRESULT WINAPI get_definition(IXMLDOMNode**) override { return E_NOTIMPL; }
  HRESULT WINAPI get_nodeTypedValue(VARIANT* value) override { return inner_->get_nodeTypedValue(value); }
  HRESULT WINAPI put_nodeTypedValue(VARIANT) override { return E_NOTIMPL; }
  HRESULT WINAPI get_dataType(VARIANT* type) override { return inner_->get_dataType(type); }
  HRESULT WINAPI put_dataType(BSTR) override { return E_NOTIMPL; }
  HRESULT WINAPI get_xml(BSTR* xml) override { return inner_->get_xml(xml); }
  HRESULT WINAPI transformNode(IXMLDOMNode*, BSTR*) override { return E_NOTIMPL; }
  // The query is evaluated by the inner node; the list is wrapped here, and its items are wrapped
  // one by one as they are fetched.
  HRESULT WINAPI selectNodes(BSTR query, IXMLDOMNodeList** list) override {
    return Out(list, [&](IXMLDOMNodeList** p) { return inner_->selectNodes(query, p); });
  }
  HRESULT WINAPI selectSingleNode(BSTR query, IXMLDOMNode** node) override {
    return Out(node, [&](IXMLDOMNode** p) { return inner_->selectSingleNode(query, p); });
  }
  HRESULT WINAPI get_parsed(VARIANT_BOOL* parsed) override { return inner_->get_parsed(parsed); }
  HRESULT WINAPI get_namespaceURI(BSTR* uri) override { return inner_->get_namespaceURI(uri); }
  HRESULT WINAPI get_prefix(BSTR* prefix) override { return inner_->get_prefix(prefix); }
  HRESULT WINAPI get_baseName(BSTR* name) override { return inner_->get_baseName(name); }
  HRESULT WINAPI transformNodeToObject(IXMLDOMNode*, VARIANT) override { return E_NOTIMPL; }
};

// The position used by nextNode and reset is kept by the inner list, not here. Fetching the same
// index twice gives two wrappers, each counted until it is released.
class List : public Wrapper<IXMLDOMNodeList> {
 public:
  explicit List(IXMLDOMNodeList* inner) : Wrapper(inner, IID_IXMLDOMNodeList) {}
  HRESULT WINAPI get_item(LONG index, IXMLDOMNode** item) override {
    return Out(item, [&](IXMLDOMNode** p) { return inner_->get_item(index, p); });
  }
  HRESULT WINAPI get_length(LONG* length) override { return inner_->get_length(length); }
  HRESULT WINAPI nextNode(IXMLDOMNode** item) override {
    return Out(item, [&](IXMLDOMNode** p) { return inner_->nextNode(p); });
  }
  HRESULT WINAPI reset() override { return inner_->reset(); }
  // The enumerator would come back as a plain IUnknown, for which there is no wrapper, and would
  // hand out uncounted nodes.
  HRESULT WINAPI get__newEnum(IUnknown**) override { return E_NOTIMPL; }
};

// Attributes come back as ordinary Node wrappers, whether fetched by name, by index or in turn, so
// they can be read and counted like elements.
class Map : public Wrapper<IXMLDOMNamedNodeMap> {
 public:
  explicit Map(IXMLDOMNamedNodeMap* inner) : Wrapper(inner, IID_IXMLDOMNamedNodeMap) {}
  HRESULT WINAPI getNamedItem(BSTR name, IXMLDOMNode** item) override {
    return Out(item, [&](IXMLDOMNode** p) { return inner_->getNamedItem(name, p); });
  }
  HRESULT WINAPI setNamedItem(IXMLDOMNode*, IXMLDOMNode**) override { return E_NOTIMPL; }
  HRESULT WINAPI removeNamedItem(BSTR, IXMLDOMNode**) override { return E_NOTIMPL; }
  HRESULT WINAPI get_item(LONG index, IXMLDOMNode** item) override {
    return Out(item, [&](IXMLDOMNode** p) { return inner_->get_item(index, p); });
  }
  HRESULT WINAPI get_length(LONG* length) override { return inner_->get_length(length); }
  HRESULT WINAPI getQualifiedItem(BSTR name, BSTR uri, IXMLDOMNode** item) override {
    return Out(item, [&](IXMLDOMNode** p) { return inner_->getQualifiedItem(name, uri, p); });
  }
  HRESULT WINAPI removeQualifiedItem(BSTR, BSTR, IXMLDOMNode**) override { return E_NOTIMPL; }
  // As in List, the position belongs to the inner map, and its end shows as the inner answer with
  // a null item.
  HRESULT WINAPI nextNode(IXMLDOMNode** item) override {
    return Out(item, [&](IXMLDOMNode** p) { return inner_->nextNode(p); });
  }
  HRESULT WINAPI reset() override { return inner_->reset(); }
  HRESULT WINAPI get__newEnum(IUnknown**) override { return E_NOTIMPL; }
};

// No null check is needed in these two, because Out calls Counted only when an object came back.
IXMLDOMNodeList* CountedList(IXMLDOMNodeList* inner) { return new List(inner); }
IXMLDOMNamedNodeMap* CountedMap(IXMLDOMNamedNodeMap* inner) { return new Map(inner); }

}  // namespace

// The entry point for a root node from outside, which may be null and then stays null. The wrapper
// takes over the caller's reference, so the caller must release the wrapper and no longer the
// inner node.
IXMLDOMNode* CountedDomNode(IXMLDOMNode* inner) { return inner != nullptr ? new Node(inner) : nullptr; }
// Counts nodes, lists and maps together. Once a caller has released all it was given the number is
// back where it started; anything higher means a reference is still held.
long LiveCountedDomObjects() { return g_live; }

}  // namespace testplatform
