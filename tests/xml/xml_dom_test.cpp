// The XML DOM a host hands the plug-in, checked through the DOM interfaces only: the simulated
// device's own, and msxml3 on Win32. Each check says what it saw. Texts are compared as UTF-8.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "platform.h"
#include "support/test_platform.h"

namespace {

using testplatform::WString;

std::string Utf8(const WString& s) { return testplatform::Narrow(s); }

// Takes over the BSTR: the text is copied by its stored length, so a zero inside it survives, and
// the string is freed before the return. Null gives an empty text. The caller must neither use nor
// free b afterwards.
WString Take(BSTR b) {
  WString text = b ? WString(b, SysStringLen(b)) : WString();
  SysFreeString(b);
  return text;
}

// The name starts as null, so a failed call is recorded and then reads as an empty text. The check
// is an EXPECT because gtest's ASSERT macros return without a value and fit only void functions.
WString NameOf(IXMLDOMNode* node) {
  BSTR name = nullptr;
  HRESULT hr = node->get_nodeName(&name);
  EXPECT_EQ(hr, S_OK) << "get_nodeName saw 0x" << std::hex << hr;
  return Take(name);
}

// For nodes that have a value: on an element get_nodeValue answers S_FALSE with VT_NULL, and both
// checks here would fail. The text is copied before VariantClear, which frees the BSTR inside.
WString ValueOf(IXMLDOMNode* node) {
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = node->get_nodeValue(&v);
  EXPECT_EQ(hr, S_OK) << "get_nodeValue saw 0x" << std::hex << hr;
  EXPECT_EQ(V_VT(&v), VT_BSTR) << "get_nodeValue type saw " << V_VT(&v);
  WString text = V_VT(&v) == VT_BSTR && V_BSTR(&v) ? WString(V_BSTR(&v)) : WString();
  VariantClear(&v);
  return text;
}

// The caller owns the reference returned and must release it. Null comes back after the failure is
// recorded, so a test checks with ASSERT_NE before it calls through the root.
IXMLDOMNode* Parse(const std::string& text) {
  std::string error;
  IXMLDOMNode* root = testplatform::DomFromXml(text, &error);
  EXPECT_NE(root, nullptr) << "parse failed: " << error;
  return root;
}

// The attribute "a" of the root element, as text.
WString RootAttribute(IXMLDOMNode* root) {
  IXMLDOMNamedNodeMap* map = nullptr;
  EXPECT_EQ(root->get_attributes(&map), S_OK);
  // A missing map or attribute comes back as a marker text, so the caller's comparison fails with
  // something readable and no null pointer is followed.
  if (!map) return testplatform::Wide("<no map>");
  BSTR name = SysAllocString(TEXT("a"));
  IXMLDOMNode* attribute = nullptr;
  HRESULT hr = map->getNamedItem(name, &attribute);
  SysFreeString(name);
  map->Release();
  EXPECT_EQ(hr, S_OK) << "getNamedItem(a) saw 0x" << std::hex << hr;
  if (!attribute) return testplatform::Wide("<no attribute>");
  WString value = ValueOf(attribute);
  attribute->Release();
  return value;
}

// Compares the count of live DOM objects after each test with the count before it, so every
// reference a test gets must be released by its end. An ASSERT that stops a test early skips the
// releases below it and can so bring a second failure from TearDown. m_live is also the base for a
// count taken inside a test.
class XmlDom : public ::testing::Test {
 protected:
  void SetUp() override { m_live = testplatform::LiveDomObjects(); }
  void TearDown() override { EXPECT_EQ(testplatform::LiveDomObjects(), m_live) << "objects left alive"; }
  long m_live = 0;
};

TEST_F(XmlDom, WalksElementsTextCommentsAndAttributesAsTheDomNamesThem) {
  IXMLDOMNode* root = Parse(
      "<plugin titre=\"Batt\" height=\"40\">\n"
      "  <skin x=\"3\" selected=\"\\Storage\\a.bmp\"/>\n"
      "  <!-- note -->\n"
      "  <time/>\n"
      "</plugin>\n");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Utf8(NameOf(root)), "plugin");
  DOMNodeType type = NODE_INVALID;
  EXPECT_EQ(root->get_nodeType(&type), S_OK);
  EXPECT_EQ(type, NODE_ELEMENT);

  IXMLDOMNodeList* children = nullptr;
  ASSERT_EQ(root->get_childNodes(&children), S_OK);
  long length = 0;
  ASSERT_EQ(children->get_length(&length), S_OK);
  std::string names;
  for (long i = 0; i < length; ++i) {
    IXMLDOMNode* child = nullptr;
    ASSERT_EQ(children->get_item(i, &child), S_OK) << "item " << i;
    names += Utf8(NameOf(child)) + ",";
    child->Release();
  }
  const bool dropsBlankText =
      KNOWN_DIFFERENCE(Win32, "msxml3 leaves out text that is only white space between elements "
                              "(preserveWhiteSpace is off by default); our model of the device's parser "
                              "chooses to keep it");
  EXPECT_EQ(names, dropsBlankText ? "skin,#comment,time," : "#text,skin,#text,#comment,#text,time,#text,")
      << "children saw " << names;

  IXMLDOMNode* skin = nullptr;
  ASSERT_EQ(children->get_item(dropsBlankText ? 0 : 1, &skin), S_OK);
  EXPECT_EQ(Utf8(NameOf(skin)), "skin");
  IXMLDOMNamedNodeMap* attributes = nullptr;
  ASSERT_EQ(skin->get_attributes(&attributes), S_OK);
  ASSERT_EQ(attributes->get_length(&length), S_OK);
  EXPECT_EQ(length, 2);
  IXMLDOMNode* x = nullptr;
  IXMLDOMNode* selected = nullptr;
  ASSERT_EQ(attributes->get_item(0, &x), S_OK);
  ASSERT_EQ(attributes->get_item(1, &selected), S_OK);
  EXPECT_EQ(Utf8(NameOf(x)), "x");
  EXPECT_EQ(Utf8(ValueOf(x)), "3");
  EXPECT_EQ(Utf8(NameOf(selected)), "selected");
  EXPECT_EQ(Utf8(ValueOf(selected)), "\\Storage\\a.bmp");
  EXPECT_EQ(x->get_nodeType(&type), S_OK);
  EXPECT_EQ(type, NODE_ATTRIBUTE);

  // The map's name lookup is exact, case included.
  BSTR upper = SysAllocString(TEXT("X"));
  IXMLDOMNode* none = reinterpret_cast<IXMLDOMNode*>(1);
  EXPECT_EQ(attributes->getNamedItem(upper, &none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  SysFreeString(upper);

  x->Release();
  selected->Release();
  attributes->Release();
  skin->Release();
  children->Release();
  root->Release();
}

TEST_F(XmlDom, ValuesAndMapsFollowTheNodeKind) {
  IXMLDOMNode* root = Parse("<r a=\"1\">text<!--c--><?pi data?></r>");
  ASSERT_NE(root, nullptr);
  IXMLDOMNodeList* children = nullptr;
  ASSERT_EQ(root->get_childNodes(&children), S_OK);

  // An element has no value: VT_NULL with S_FALSE.
  VARIANT v;
  // VariantInit leaves VT_EMPTY, so the VT_NULL below can only have come from the call. VT_NULL
  // owns nothing, so v needs no VariantClear.
  VariantInit(&v);
  EXPECT_EQ(root->get_nodeValue(&v), S_FALSE);
  EXPECT_EQ(V_VT(&v), VT_NULL) << "element value type saw " << V_VT(&v);

  // The children of r by index. A processing instruction gives its target as the name and the rest
  // as the value, here pi and data.
  struct Case {
    long index;
    const char* name;
    const char* value;
    DOMNodeType type;
  } cases[] = {
      {0, "#text", "text", NODE_TEXT},
      {1, "#comment", "c", NODE_COMMENT},
      {2, "pi", "data", NODE_PROCESSING_INSTRUCTION},
  };
  for (const Case& c : cases) {
    IXMLDOMNode* node = nullptr;
    ASSERT_EQ(children->get_item(c.index, &node), S_OK);
    EXPECT_EQ(Utf8(NameOf(node)), c.name);
    EXPECT_EQ(Utf8(ValueOf(node)), c.value) << c.name;
    DOMNodeType type = NODE_INVALID;
    EXPECT_EQ(node->get_nodeType(&type), S_OK);
    EXPECT_EQ(type, c.type) << c.name;
    // Only elements carry attributes: S_FALSE and no map for the others.
    IXMLDOMNamedNodeMap* map = reinterpret_cast<IXMLDOMNamedNodeMap*>(1);
    EXPECT_EQ(node->get_attributes(&map), S_FALSE) << c.name;
    EXPECT_EQ(map, nullptr) << c.name;
    node->Release();
  }

  // An element without attributes still gives a map, of length 0.
  IXMLDOMNode* bare = Parse("<r/>");
  ASSERT_NE(bare, nullptr);
  IXMLDOMNamedNodeMap* map = nullptr;
  ASSERT_EQ(bare->get_attributes(&map), S_OK);
  long length = -1;
  EXPECT_EQ(map->get_length(&length), S_OK);
  EXPECT_EQ(length, 0);
  map->Release();
  bare->Release();

  children->Release();
  root->Release();
}

TEST_F(XmlDom, OutOfRangeItemsAndNullOutPointers) {
  IXMLDOMNode* root = Parse("<r a=\"1\"><c/></r>");
  ASSERT_NE(root, nullptr);
  IXMLDOMNodeList* children = nullptr;
  IXMLDOMNamedNodeMap* map = nullptr;
  ASSERT_EQ(root->get_childNodes(&children), S_OK);
  ASSERT_EQ(root->get_attributes(&map), S_OK);

  // The element has one child and one attribute, so 0 is the only valid index: -1 lies below it, 1
  // is the first past the end and 1000 is far past it. item is preset again between the two calls
  // because the first one nulls it.
  for (long index : {-1L, 1L, 1000L}) {
    IXMLDOMNode* item = reinterpret_cast<IXMLDOMNode*>(1);
    EXPECT_EQ(children->get_item(index, &item), S_FALSE) << "list item " << index;
    EXPECT_EQ(item, nullptr);
    item = reinterpret_cast<IXMLDOMNode*>(1);
    EXPECT_EQ(map->get_item(index, &item), S_FALSE) << "map item " << index;
    EXPECT_EQ(item, nullptr);
  }

  EXPECT_EQ(root->get_nodeName(nullptr), E_INVALIDARG);
  EXPECT_EQ(root->get_nodeValue(nullptr), E_INVALIDARG);
  EXPECT_EQ(root->get_parentNode(nullptr), E_INVALIDARG);
  EXPECT_EQ(root->get_childNodes(nullptr), E_INVALIDARG);
  EXPECT_EQ(root->get_text(nullptr), E_INVALIDARG);
  EXPECT_EQ(children->get_item(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(children->get_length(nullptr), E_INVALIDARG);
  EXPECT_EQ(map->get_length(nullptr), E_INVALIDARG);
  // These three write through the pointer under Wine: there each runs in a child process (a death
  // test), which must end with the access violation the test main reports.
  if (KNOWN_DIFFERENCE(Win32, "Wine's msxml3 writes through a null out-pointer of get_nodeType, get_attributes "
                              "and a map's get_item (an access violation) where E_INVALIDARG is documented")) {
    // EXPECT_DEATH searches the child's stderr for the pattern, which is part of the line
    // ReportCrash prints in the test main; a change to that message breaks these checks. The
    // parent does not run the call itself, so root and map stay usable for the releases below.
    EXPECT_DEATH(root->get_nodeType(nullptr), "exception 0xC0000005");
    EXPECT_DEATH(root->get_attributes(nullptr), "exception 0xC0000005");
    EXPECT_DEATH(map->get_item(0, nullptr), "exception 0xC0000005");
  } else {
    EXPECT_EQ(root->get_nodeType(nullptr), E_INVALIDARG);
    EXPECT_EQ(root->get_attributes(nullptr), E_INVALIDARG);
    EXPECT_EQ(map->get_item(0, nullptr), E_INVALIDARG);
  }
  EXPECT_EQ(root->QueryInterface(IID_IXMLDOMNode, nullptr), E_POINTER);

  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(root->QueryInterface(IID_IXMLDOMNodeList, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  void* same = nullptr;
  ASSERT_EQ(children->QueryInterface(IID_IUnknown, &same), S_OK);
  EXPECT_EQ(same, static_cast<IUnknown*>(children));
  // QueryInterface added a reference to the list, so this release is separate from the one on
  // children below.
  static_cast<IUnknown*>(same)->Release();

  map->Release();
  children->Release();
  root->Release();
}

TEST_F(XmlDom, ObjectsKeepTheirDocumentAliveUntilTheLastIsReleased) {
  IXMLDOMNode* root = Parse("<r><c a=\"kept\"/></r>");
  ASSERT_NE(root, nullptr);
  IXMLDOMNodeList* children = nullptr;
  ASSERT_EQ(root->get_childNodes(&children), S_OK);
  IXMLDOMNode* child = nullptr;
  ASSERT_EQ(children->get_item(0, &child), S_OK);
  IXMLDOMNamedNodeMap* map = nullptr;
  ASSERT_EQ(child->get_attributes(&map), S_OK);
  // AddRef returning 2 shows that Parse gave the only reference; the list and the child hold none
  // on this object. After the second Release root must not be used again, while the objects taken
  // from it go on working.
  EXPECT_EQ(root->AddRef(), 2u);
  EXPECT_EQ(root->Release(), 1u);
  EXPECT_EQ(root->Release(), 0u);
  children->Release();
  child->Release();
  // Only the map is left; its attribute still reads from the document.
  IXMLDOMNode* attribute = nullptr;
  ASSERT_EQ(map->get_item(0, &attribute), S_OK);
  // From here the attribute alone must keep the document in memory.
  map->Release();
  EXPECT_EQ(Utf8(ValueOf(attribute)), "kept");
  IXMLDOMNode* parent = reinterpret_cast<IXMLDOMNode*>(1);
  EXPECT_EQ(attribute->get_parentNode(&parent), S_FALSE) << "an attribute has no parent";
  EXPECT_EQ(parent, nullptr);
  // Exactly one object, the attribute, is left: the parent lookup gave none.
  EXPECT_EQ(testplatform::LiveDomObjects(), m_live + 1);
  attribute->Release();
}

TEST_F(XmlDom, DecodesEachDeclaredOrMarkedEncoding) {
  struct Case {
    const char* what;
    // A std::string built with a length, because the UTF-16 texts contain zero bytes that would
    // end a plain C string: 2 bytes of mark plus 11 characters of 2 bytes make 24.
    std::string bytes;
    const char* value;  // UTF-8
  } cases[] = {
      {"UTF-8", "<?xml version=\"1.0\"?><r a=\"caf\xC3\xA9 \xE2\x82\xAC\"/>", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"UTF-8 beyond the BMP", "<r a=\"\xF0\x9F\x94\x8B\"/>", "\xF0\x9F\x94\x8B"},
      {"UTF-16LE with BOM", std::string("\xFF\xFE<\0r\0 \0a\0=\0\"\0\xE9\0\xAC\x20\"\0/\0>\0", 24),
       "\xC3\xA9\xE2\x82\xAC"},
      {"UTF-16BE with BOM", std::string("\xFE\xFF\0<\0r\0 \0a\0=\0\"\0\xE9\x20\xAC\0\"\0/\0>", 24),
       "\xC3\xA9\xE2\x82\xAC"},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"caf\xE9\"/>", "caf\xC3\xA9"},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\x80\"/>", "\xE2\x82\xAC"},
      {"entities", "<!DOCTYPE r [<!ENTITY n \"named\">]><r a=\"&lt;&#233;&n;\"/>", "<\xC3\xA9named"},
  };
  // Each value goes from the bytes of its encoding through WString to UTF-8. The single byte 0x80
  // is the euro sign in windows-1252 and comes out as E2 82 AC; in the entities case a predefined,
  // a numeric and a declared reference are all replaced.
  for (const Case& c : cases) {
    IXMLDOMNode* root = Parse(c.bytes);
    ASSERT_NE(root, nullptr) << c.what;
    const std::string value = Utf8(RootAttribute(root));
    EXPECT_EQ(value, c.value) << c.what;
    root->Release();
  }
}

// Namespace declarations are attributes of their element, in document order.
TEST_F(XmlDom, NamespaceDeclarationsAreAttributes) {
  IXMLDOMNode* root = Parse("<skin xmlns=\"urn:d\" xmlns:a=\"urn:x\" x=\"1\"/>");
  ASSERT_NE(root, nullptr);
  IXMLDOMNamedNodeMap* map = nullptr;
  ASSERT_EQ(root->get_attributes(&map), S_OK);
  long length = 0;
  EXPECT_EQ(map->get_length(&length), S_OK);
  std::string seen;
  for (long i = 0; i < length; ++i) {
    IXMLDOMNode* item = nullptr;
    const HRESULT hr = map->get_item(i, &item);
    // An item that cannot be had leaves its HRESULT in the text and the walk goes on, so one
    // comparison shows both the order and the failures.
    if (item == nullptr) {
      char code[16];
      snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(hr));
      seen += std::string(code) + " ";
      continue;
    }
    seen += Utf8(NameOf(item)) + "=" + Utf8(ValueOf(item)) + " ";
    item->Release();
  }
  const bool wineOrder =
      KNOWN_DIFFERENCE(Win32, "Wine's msxml3 gives an element's attributes before its namespace declarations and "
                              "fails a default namespace declaration with E_OUTOFMEMORY");
  EXPECT_EQ(seen, wineOrder ? "x=1 0x8007000E xmlns:a=urn:x " : "xmlns=urn:d xmlns:a=urn:x x=1 ");
  map->Release();
  root->Release();
}

}  // namespace
