// The device's XML DOM, checked through the DOM interfaces and the control API only. Each check
// says what it saw, so the same cases can be run against another DOM.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "device_control.h"
#include "platform.h"

namespace {

std::string Utf8(const std::u16string& s) { return simdev::ToUtf8(s); }

std::u16string Take(BSTR b) {
  std::u16string text = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
  SysFreeString(b);
  return text;
}

std::u16string NameOf(IXMLDOMNode* node) {
  BSTR name = nullptr;
  HRESULT hr = node->get_nodeName(&name);
  EXPECT_EQ(hr, S_OK) << "get_nodeName saw 0x" << std::hex << hr;
  return Take(name);
}

std::u16string ValueOf(IXMLDOMNode* node) {
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = node->get_nodeValue(&v);
  EXPECT_EQ(hr, S_OK) << "get_nodeValue saw 0x" << std::hex << hr;
  EXPECT_EQ(V_VT(&v), VT_BSTR) << "get_nodeValue type saw " << V_VT(&v);
  std::u16string text = V_VT(&v) == VT_BSTR && V_BSTR(&v) ? std::u16string(V_BSTR(&v)) : std::u16string();
  VariantClear(&v);
  return text;
}

IXMLDOMNode* Parse(const std::string& text) {
  simdev::XmlError error;
  IXMLDOMNode* root = simdev::ParseXmlText(text, &error);
  EXPECT_NE(root, nullptr) << "parse failed: " << error.ToString();
  return root;
}

// The attribute "a" of the root element, as text.
std::u16string RootAttribute(IXMLDOMNode* root) {
  IXMLDOMNamedNodeMap* map = nullptr;
  EXPECT_EQ(root->get_attributes(&map), S_OK);
  if (!map) return u"<no map>";
  BSTR name = SysAllocString(u"a");
  IXMLDOMNode* attribute = nullptr;
  HRESULT hr = map->getNamedItem(name, &attribute);
  SysFreeString(name);
  map->Release();
  EXPECT_EQ(hr, S_OK) << "getNamedItem(a) saw 0x" << std::hex << hr;
  if (!attribute) return u"<no attribute>";
  std::u16string value = ValueOf(attribute);
  attribute->Release();
  return value;
}

class XmlDom : public ::testing::Test {
 protected:
  void SetUp() override { m_live = simdev::LiveXmlObjects(); }
  void TearDown() override { EXPECT_EQ(simdev::LiveXmlObjects(), m_live) << "objects left alive"; }
  int m_live = 0;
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
  EXPECT_EQ(names, "#text,skin,#text,#comment,#text,time,#text,") << "children saw " << names;

  IXMLDOMNode* skin = nullptr;
  ASSERT_EQ(children->get_item(1, &skin), S_OK);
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
  EXPECT_EQ(simdev::XmlNodeLine(skin), 2);
  EXPECT_EQ(simdev::XmlNodeLine(selected), 2) << "an attribute is on its element's line";
  EXPECT_EQ(simdev::XmlNodeLine(root), 1);

  // The map's name lookup is exact, case included.
  BSTR upper = SysAllocString(u"X");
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
  VariantInit(&v);
  EXPECT_EQ(root->get_nodeValue(&v), S_FALSE);
  EXPECT_EQ(V_VT(&v), VT_NULL) << "element value type saw " << V_VT(&v);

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
  EXPECT_EQ(root->get_nodeType(nullptr), E_INVALIDARG);
  EXPECT_EQ(root->get_parentNode(nullptr), E_INVALIDARG);
  EXPECT_EQ(root->get_childNodes(nullptr), E_INVALIDARG);
  EXPECT_EQ(root->get_attributes(nullptr), E_INVALIDARG);
  EXPECT_EQ(root->get_text(nullptr), E_INVALIDARG);
  EXPECT_EQ(children->get_item(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(children->get_length(nullptr), E_INVALIDARG);
  EXPECT_EQ(map->get_item(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(map->get_length(nullptr), E_INVALIDARG);
  EXPECT_EQ(root->QueryInterface(IID_IXMLDOMNode, nullptr), E_POINTER);

  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(root->QueryInterface(IID_IXMLDOMNodeList, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  void* same = nullptr;
  ASSERT_EQ(children->QueryInterface(IID_IUnknown, &same), S_OK);
  EXPECT_EQ(same, static_cast<IUnknown*>(children));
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
  EXPECT_EQ(root->AddRef(), 2u);
  EXPECT_EQ(root->Release(), 1u);
  EXPECT_EQ(root->Release(), 0u);
  children->Release();
  child->Release();
  // Only the map is left; its attribute still reads from the document.
  IXMLDOMNode* attribute = nullptr;
  ASSERT_EQ(map->get_item(0, &attribute), S_OK);
  map->Release();
  EXPECT_EQ(Utf8(ValueOf(attribute)), "kept");
  IXMLDOMNode* parent = reinterpret_cast<IXMLDOMNode*>(1);
  EXPECT_EQ(attribute->get_parentNode(&parent), S_FALSE) << "an attribute has no parent";
  EXPECT_EQ(parent, nullptr);
  EXPECT_EQ(simdev::LiveXmlObjects(), m_live + 1);
  attribute->Release();
}

TEST_F(XmlDom, DecodesEachDeclaredOrMarkedEncoding) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string value;
  } cases[] = {
      {"UTF-8", "<?xml version=\"1.0\"?><r a=\"caf\xC3\xA9 \xE2\x82\xAC\"/>", u"caf\u00E9 \u20AC"},
      {"UTF-8 beyond the BMP", "<r a=\"\xF0\x9F\x94\x8B\"/>", u"\U0001F50B"},
      {"UTF-16LE with BOM", std::string("\xFF\xFE<\0r\0 \0a\0=\0\"\0\xE9\0\xAC\x20\"\0/\0>\0", 24),
       u"\u00E9\u20AC"},
      {"UTF-16BE with BOM", std::string("\xFE\xFF\0<\0r\0 \0a\0=\0\"\0\xE9\x20\xAC\0\"\0/\0>", 24),
       u"\u00E9\u20AC"},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"caf\xE9\"/>", u"caf\u00E9"},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\x80\"/>", u"\u20AC"},
      {"entities", "<!DOCTYPE r [<!ENTITY n \"named\">]><r a=\"&lt;&#233;&n;\"/>", u"<\u00E9named"},
  };
  for (const Case& c : cases) {
    IXMLDOMNode* root = Parse(c.bytes);
    ASSERT_NE(root, nullptr) << c.what;
    std::u16string value = RootAttribute(root);
    EXPECT_EQ(value, c.value) << c.what << " saw " << Utf8(value);
    root->Release();
  }
}

TEST_F(XmlDom, ParseErrorsSayWhereAndWhy) {
  struct Case {
    std::string text;
    int line;
    int column;
    const char* words;  // part of libxml2's message
  } cases[] = {
      {"<r>\n  <skin x=\"1\">\n</r>\n", 3, 5, "mismatch"},
      {"<r a=\"1\" a=\"2\"/>", 1, 15, "redefined"},
      {"<r>\n<c x=1/></r>", 2, 6, "AttValue"},
      {"", 1, 1, "empty"},
      {"<r>&undefined;</r>", 1, 15, "undefined"},
  };
  for (const Case& c : cases) {
    simdev::XmlError error;
    IXMLDOMNode* root = simdev::ParseXmlText(c.text, &error);
    EXPECT_EQ(root, nullptr) << c.text;
    if (root) root->Release();
    EXPECT_EQ(error.file, "<text>");
    EXPECT_EQ(error.line, c.line) << error.ToString();
    EXPECT_EQ(error.column, c.column) << error.ToString();
    EXPECT_NE(error.message.find(c.words), std::string::npos) << error.ToString();
    EXPECT_EQ(error.ToString(), "<text>:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": " +
                                    error.message);
  }
}

TEST_F(XmlDom, FilesAreReadAndNothingOutsideTheDocumentIsLoaded) {
  std::string folder = std::string(ZEN_BINARY_DIR) + "/test_xml_files";
  std::string mkdir = "mkdir -p '" + folder + "'";
  ASSERT_EQ(std::system(mkdir.c_str()), 0);
  std::string secret = folder + "/secret.txt";
  std::string layout = folder + "/layout.xml";
  std::ofstream(secret) << "SECRET";
  std::ofstream(layout) << "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e SYSTEM \"secret.txt\">]>\n"
                           "<r a=\"1\">&e;</r>\n";

  simdev::XmlError error;
  IXMLDOMNode* root = simdev::ParseXmlFile(layout, &error);
  ASSERT_NE(root, nullptr) << error.ToString();
  BSTR text = nullptr;
  ASSERT_EQ(root->get_text(&text), S_OK);
  std::u16string content = Take(text);
  EXPECT_EQ(content.find(u"SECRET"), std::u16string::npos) << "external entity loaded: " << Utf8(content);
  EXPECT_EQ(simdev::XmlNodeLine(root), 3);
  root->Release();

  std::string broken = folder + "/broken.xml";
  std::ofstream(broken) << "<r>\n<c>\n";
  EXPECT_EQ(simdev::ParseXmlFile(broken, &error), nullptr);
  EXPECT_EQ(error.file, broken);
  EXPECT_EQ(error.line, 3) << error.ToString();

  std::string missing = folder + "/missing.xml";
  EXPECT_EQ(simdev::ParseXmlFile(missing, &error), nullptr);
  EXPECT_EQ(error.file, missing);
  EXPECT_EQ(error.line, 0);
  EXPECT_FALSE(error.message.empty());
  EXPECT_EQ(simdev::ParseXmlFile(missing, nullptr), nullptr) << "no error record is needed";
}

}  // namespace

namespace {

// Nested internal entities that would grow to gigabytes are refused, whether they stand in text
// or in an attribute: a layout is untrusted input.
TEST_F(XmlDom, NestedEntitiesAreRefused) {
  std::string dtd = "<!DOCTYPE r [<!ENTITY l0 \"lollollollollollollollollollol\">";
  for (int i = 1; i <= 9; ++i) {
    dtd += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&l" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  dtd += "]>";
  for (const std::string& body : {std::string("<r>&l9;</r>"), std::string("<r a=\"&l9;\"/>")}) {
    simdev::XmlError error;
    IXMLDOMNode* root = simdev::ParseXmlText(dtd + body, &error);
    EXPECT_EQ(root, nullptr) << body;
    if (root) root->Release();
    EXPECT_NE(error.message.find("entity"), std::string::npos) << body << " saw " << error.ToString();
  }
}

TEST_F(XmlDom, LinesPastSixteenBitsAreExact) {
  IXMLDOMNode* root = Parse("<r>" + std::string(70000, '\n') + "<c a=\"1\"/></r>");
  ASSERT_NE(root, nullptr);
  IXMLDOMNodeList* children = nullptr;
  ASSERT_EQ(root->get_childNodes(&children), S_OK);
  IXMLDOMNode* c = nullptr;
  ASSERT_EQ(children->get_item(1, &c), S_OK);
  EXPECT_EQ(simdev::XmlNodeLine(c), 70001);
  c->Release();
  children->Release();
  root->Release();
}

}  // namespace

namespace {

TEST_F(XmlDom, NamespaceDeclarationsAreAttributes) {
  IXMLDOMNode* root = Parse("<skin xmlns=\"urn:d\" xmlns:a=\"urn:x\" x=\"1\"/>");
  ASSERT_NE(root, nullptr);
  IXMLDOMNamedNodeMap* map = nullptr;
  ASSERT_EQ(root->get_attributes(&map), S_OK);
  long length = 0;
  map->get_length(&length);
  EXPECT_EQ(length, 3) << "get_length saw " << length;
  const char16_t* names[] = {u"xmlns", u"xmlns:a", u"x"};
  const char16_t* values[] = {u"urn:d", u"urn:x", u"1"};
  for (long i = 0; i < length && i < 3; ++i) {
    IXMLDOMNode* item = nullptr;
    ASSERT_EQ(map->get_item(i, &item), S_OK);
    EXPECT_EQ(Utf8(NameOf(item)), Utf8(names[i])) << "item " << i;
    EXPECT_EQ(Utf8(ValueOf(item)), Utf8(values[i])) << "item " << i;
    item->Release();
  }
  map->Release();
  root->Release();
}

TEST_F(XmlDom, EntityExpansionIsBoundedAndQuick) {
  // 6 KB of references to a 4000-byte entity would expand to 20 MB: refused at once, with the
  // line of the element. Within the bound, a value is read whole.
  const std::string dtd = "<!DOCTYPE r [<!ENTITY e \"" + std::string(4000, 'a') + "\">]>\n";
  std::string refs;
  for (int i = 0; i < 5000; ++i) refs += "&e;";
  for (const std::string& body : {"<r>\n<s a=\"" + refs + "\"/></r>", "<r>\n<s>" + refs + "</s></r>"}) {
    simdev::XmlError error;
    IXMLDOMNode* root = simdev::ParseXmlText(dtd + body, &error);
    EXPECT_EQ(root, nullptr);
    if (root) root->Release();
    EXPECT_EQ(error.line, 3) << error.ToString();
    EXPECT_NE(error.message.find("expand"), std::string::npos) << error.ToString();
  }
  IXMLDOMNode* root = Parse(dtd + "<r a=\"&e;&e;\"/>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(RootAttribute(root).size(), 8000u);
  root->Release();
}

}  // namespace
