// Parsing a layout into the DOM, and the control API's XML entries.
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <fstream>
#include <iterator>

#include "device_control.h"
#include "xml_dom_internal.h"

namespace simdev {

using xmldom::Document;
using xmldom::Node;

std::string XmlError::ToString() const {
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

namespace {

// Keeps the first error of a parse; libxml2 would otherwise print every one on stderr.
struct ErrorCapture {
  bool seen = false;
  int line = 0;
  int column = 0;
  std::string message;
};

void CaptureError(void* context, xmlErrorPtr error) {
  auto* capture = static_cast<ErrorCapture*>(context);
  if (!error || error->level < XML_ERR_ERROR || capture->seen) return;
  capture->seen = true;
  capture->line = error->line;
  capture->column = error->int2;
  capture->message = error->message ? error->message : "unknown error";
  while (!capture->message.empty() && (capture->message.back() == '\n' || capture->message.back() == ' '))
    capture->message.pop_back();
}

void Fail(XmlError* error, const std::string& file, int line, int column, const std::string& message) {
  if (!error) return;
  error->file = file;
  error->line = line;
  error->column = column;
  error->message = message;
}

// A layout is untrusted input: no network, and no external DTD or entity is ever loaded
// (no XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_DTDATTR). The encoding comes from the
// byte-order mark or the declaration, as libxml2 detects it. Lines past 65535 are kept exact.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;

IXMLDOMNode* ParseBytes(const char* bytes, size_t size, const std::string& file, XmlError* error) {
  if (size > static_cast<size_t>(INT_MAX)) {
    Fail(error, file, 0, 0, "document too large");
    return nullptr;
  }
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) {
    Fail(error, file, 0, 0, "out of memory");
    return nullptr;
  }
  ErrorCapture capture;
  xmlSetStructuredErrorFunc(&capture, CaptureError);
  xmlDocPtr doc = xmlCtxtReadMemory(context, bytes, static_cast<int>(size), file.c_str(), nullptr, kParseOptions);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  bool wellFormed = context->wellFormed != 0;
  xmlFreeParserCtxt(context);

  if (!doc || !wellFormed || capture.seen) {
    if (doc) xmlFreeDoc(doc);
    if (capture.seen)
      Fail(error, file, capture.line, capture.column, capture.message);
    else
      Fail(error, file, 0, 0, "the document could not be parsed");
    return nullptr;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (!root) {
    xmlFreeDoc(doc);
    Fail(error, file, 0, 0, "the document has no root element");
    return nullptr;
  }
  int line = 0;
  std::string message;
  if (!xmldom::PrepareDocument(doc, size, &line, &message)) {
    xmlFreeDoc(doc);
    Fail(error, file, line, 0, message);
    return nullptr;
  }
  // The document lives as long as the last object made from it.
  auto* document = new Document(doc);
  return new Node(document, root);
}

}  // namespace

IXMLDOMNode* ParseXmlFile(const std::string& hostPath, XmlError* error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    Fail(error, hostPath, 0, 0, "cannot open the file");
    return nullptr;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    Fail(error, hostPath, 0, 0, "cannot read the file");
    return nullptr;
  }
  return ParseBytes(bytes.data(), bytes.size(), hostPath, error);
}

IXMLDOMNode* ParseXmlText(const std::string& text, XmlError* error) {
  return ParseBytes(text.data(), text.size(), "<text>", error);
}

int XmlNodeLine(IXMLDOMNode* node) {
  if (!node) return 0;
  void* found = nullptr;
  if (FAILED(node->QueryInterface(xmldom::IID_SimXmlNodeImpl, &found)) || !found) return 0;
  auto* ours = static_cast<Node*>(static_cast<IXMLDOMNode*>(found));
  xmlNodePtr xml = ours->xml();
  // libxml2 keeps lines on elements and text; an attribute is on its element's line.
  if (xml->type == XML_ATTRIBUTE_NODE) xml = xml->parent;
  long line = xml ? xmlGetLineNo(xml) : 0;
  ours->Release();
  return line > 0 && line <= INT_MAX ? static_cast<int>(line) : 0;
}

int LiveXmlObjects() { return xmldom::LiveObjects(); }

}  // namespace simdev
