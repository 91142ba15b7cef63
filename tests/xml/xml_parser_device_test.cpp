// The simulated device's own XML parser, as hosts and zendrel use it: where and why a text does
// not parse, the line of each node, files, and the bounds on entities that keep untrusted layouts
// cheap. The device's control API: the simulated device only (on Win32 the DOM is msxml3's).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "device_control.h"
#include "platform.h"

namespace {

std::string Utf8(const std::u16string& s) { return simdev::ToUtf8(s); }

// Copies the text by its length and frees the BSTR, which the caller must not touch again; null
// gives an empty text.
std::u16string Take(BSTR b) {
  std::u16string text = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
  SysFreeString(b);
  return text;
}

// The caller owns the root and checks it for null: a failed parse is only recorded here, with its
// place and reason.
IXMLDOMNode* Parse(const std::string& text) {
  simdev::XmlError error;
  IXMLDOMNode* root = simdev::ParseXmlText(text, &error);
  EXPECT_NE(root, nullptr) << "parse failed: " << error.ToString();
  return root;
}

// The value of the attribute "a" of the root element.
std::u16string RootAttribute(IXMLDOMNode* root) {
  IXMLDOMNamedNodeMap* map = nullptr;
  EXPECT_EQ(root->get_attributes(&map), S_OK);
  if (!map) return u"<no map>";
  BSTR name = SysAllocString(u"a");
  IXMLDOMNode* attribute = nullptr;
  // The result code is not looked at: attribute stays null when nothing is found, and the marker
  // text below then fails the caller's comparison.
  map->getNamedItem(name, &attribute);
  SysFreeString(name);
  map->Release();
  if (!attribute) return u"<no attribute>";
  VARIANT v;
  VariantInit(&v);
  attribute->get_nodeValue(&v);
  std::u16string value = V_VT(&v) == VT_BSTR && V_BSTR(&v) ? std::u16string(V_BSTR(&v)) : std::u16string();
  VariantClear(&v);
  attribute->Release();
  return value;
}

using XmlParser = ::testing::Test;

TEST_F(XmlParser, NodesKnowTheirLines) {
  IXMLDOMNode* root = Parse("<plugin>\n  <skin x=\"3\"/>\n</plugin>\n");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(simdev::XmlNodeLine(root), 1);
  IXMLDOMNodeList* children = nullptr;
  ASSERT_EQ(root->get_childNodes(&children), S_OK);
  IXMLDOMNode* skin = nullptr;
  // Item 0 is the line break and indent after the opening tag, as this parser keeps blank text.
  ASSERT_EQ(children->get_item(1, &skin), S_OK);
  EXPECT_EQ(simdev::XmlNodeLine(skin), 2);
  IXMLDOMNamedNodeMap* attributes = nullptr;
  ASSERT_EQ(skin->get_attributes(&attributes), S_OK);
  IXMLDOMNode* x = nullptr;
  ASSERT_EQ(attributes->get_item(0, &x), S_OK);
  EXPECT_EQ(simdev::XmlNodeLine(x), 2) << "an attribute is on its element's line";
  x->Release();
  attributes->Release();
  skin->Release();
  children->Release();
  root->Release();
}

TEST_F(XmlParser, ParseErrorsSayWhereAndWhy) {
  struct Case {
    std::string text;
    int line;
    // Where the parser stopped, counted from 1, which may lie past the mistake. In the second case
    // the repeated attribute ends at column 14 and the error stands at 15; in the third it stands
    // on the unquoted 1 itself, column 6.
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
    // Releases a root that should not be there, so the failed expectation above does not also
    // leave it alive.
    if (root) root->Release();
    EXPECT_EQ(error.file, "<text>");
    EXPECT_EQ(error.line, c.line) << error.ToString();
    EXPECT_EQ(error.column, c.column) << error.ToString();
    EXPECT_NE(error.message.find(c.words), std::string::npos) << error.ToString();
    EXPECT_EQ(error.ToString(), "<text>:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": " +
                                    error.message);
  }
}

TEST_F(XmlParser, FilesAreReadAndNothingOutsideTheDocumentIsLoaded) {
  std::string folder = std::string(ZEN_BINARY_DIR) + "/test_xml_files";
  // With -p the command also succeeds when the folder is left from an earlier run; the quotes keep
  // a path with spaces whole.
  std::string mkdir = "mkdir -p '" + folder + "'";
  ASSERT_EQ(std::system(mkdir.c_str()), 0);
  std::string secret = folder + "/secret.txt";
  std::string layout = folder + "/layout.xml";
  // Each stream is a temporary, closed at the end of its statement, so the whole file is written
  // before the parser opens it.
  std::ofstream(secret) << "SECRET";
  std::ofstream(layout) << "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e SYSTEM \"secret.txt\">]>\n"
                           "<r a=\"1\">&e;</r>\n";

  simdev::XmlError error;
  IXMLDOMNode* root = simdev::ParseXmlFile(layout, &error);
  // The external entity is no parse error: the root is still given, and only the entity's content
  // is missing.
  ASSERT_NE(root, nullptr) << error.ToString();
  BSTR text = nullptr;
  ASSERT_EQ(root->get_text(&text), S_OK);
  std::u16string content = Take(text);
  EXPECT_EQ(content.find(u"SECRET"), std::u16string::npos) << "external entity loaded: " << Utf8(content);
  // The XML declaration and the DOCTYPE take the first two lines.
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


// Nested internal entities that would grow to gigabytes are refused, whether they stand in text
// or in an attribute: a layout is untrusted input.
TEST_F(XmlParser, NestedEntitiesAreRefused) {
  std::string dtd = "<!DOCTYPE r [<!ENTITY l0 \"lollollollollollollollollollol\">";
  // Each entity holds ten references to the one before: l1 is ten times l0, l2 a hundred times, so
  // l9 would be 1,000,000,000 copies of l0 from less than a kilobyte of text.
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

TEST_F(XmlParser, LinesPastSixteenBitsAreExact) {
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


TEST_F(XmlParser, EntityExpansionIsBoundedAndQuick) {
  // 6 KB of references to a 4000-byte entity would expand to 20 MB: refused at once, with the
  // line of the element. Within the bound, a value is read whole.
  const std::string dtd = "<!DOCTYPE r [<!ENTITY e \"" + std::string(4000, 'a') + "\">]>\n";
  std::string refs;
  // 5000 references times 4000 characters make 20,000,000.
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
