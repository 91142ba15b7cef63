#include "common/layout_file.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <utility>

#include "device_control.h"
#include "common/errors.h"
#include "common/file_bytes.h"
#include "common/html_escape.h"
#include "common/tag_positions.h"
#include "formats/plugin_class.h"

namespace zendrel {

const char kPluginClsidText[] = ZEN_PLUGIN_CLSID_TEXT;

namespace {

std::string FromBstr(BSTR b) {
  if (!b) return "";
  std::u16string text(b, SysStringLen(b));
  return simdev::ToUtf8(text);
}

// The scanner reads bytes: a UTF-16 layout (with its byte-order mark) is scanned as the same text
// in UTF-8, which has the same lines and, for the names and markup of a layout, the same columns.
std::string ScannableText(const std::string& bytes) {
  const bool little = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
  const bool big = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
  if (!little && !big) return bytes;
  std::u16string units;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(little ? first | second << 8 : first << 8 | second);
  }
  return simdev::ToUtf8(units);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

DOMNodeType TypeOf(IXMLDOMNode* node) {
  DOMNodeType type = NODE_INVALID;
  node->get_nodeType(&type);
  return type;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every element named "plugin" below node, in document order, each holding one reference; and
// the first one named so in another case ("Plugin"), which the home screen passes over.
void FindPlugins(IXMLDOMNode* node, std::vector<IXMLDOMNode*>* found, std::string* miscased, int* miscasedLine) {
  for (IXMLDOMNode* child : ChildElements(node)) {
    const std::string name = NodeName(child);
    if (name == "plugin") {
      child->AddRef();
      found->push_back(child);
    } else if (Lower(name) == "plugin" && miscased->empty()) {
      *miscased = name;
      *miscasedLine = simdev::XmlNodeLine(child);
    }
    FindPlugins(child, found, miscased, miscasedLine);
    child->Release();
  }
}

std::string AttributeValue(IXMLDOMNode* node, const std::string& name, bool* present) {
  *present = false;
  for (const LayoutAttribute& a : NodeAttributes(node, 0))
    if (a.name == name) {
      *present = true;
      return a.value;
    }
  return "";
}

}  // namespace

std::string NodeName(IXMLDOMNode* node) {
  BSTR name = nullptr;
  if (node->get_nodeName(&name) < 0) return "";
  std::string text = FromBstr(name);
  SysFreeString(name);
  return text;
}

std::string NodeValue(IXMLDOMNode* node) {
  VARIANT v;
  VariantInit(&v);
  std::string text;
  if (node->get_nodeValue(&v) >= 0 && v.vt == VT_BSTR) text = FromBstr(v.bstrVal);
  VariantClear(&v);
  return text;
}

std::vector<IXMLDOMNode*> ChildElements(IXMLDOMNode* node) {
  std::vector<IXMLDOMNode*> elements;
  IXMLDOMNodeList* list = nullptr;
  if (node->get_childNodes(&list) < 0 || !list) return elements;
  long length = 0;
  list->get_length(&length);
  for (long i = 0; i < length; ++i) {
    IXMLDOMNode* child = nullptr;
    if (list->get_item(i, &child) != S_OK || !child) continue;
    if (TypeOf(child) == NODE_ELEMENT) elements.push_back(child);
    else child->Release();
  }
  list->Release();
  return elements;
}

std::vector<LayoutAttribute> NodeAttributes(IXMLDOMNode* node, int line) {
  std::vector<LayoutAttribute> attributes;
  IXMLDOMNamedNodeMap* map = nullptr;
  if (node->get_attributes(&map) != S_OK || !map) return attributes;
  long length = 0;
  map->get_length(&length);
  for (long i = 0; i < length; ++i) {
    IXMLDOMNode* attribute = nullptr;
    if (map->get_item(i, &attribute) != S_OK || !attribute) continue;
    attributes.push_back({NodeName(attribute), NodeValue(attribute), line});
    attribute->Release();
  }
  map->Release();
  return attributes;
}

void LayoutFile::FindNode() {
  IXMLDOMNode* root = nullptr;
  if (TypeOf(document_) == NODE_DOCUMENT) {
    std::vector<IXMLDOMNode*> top = ChildElements(document_);
    if (top.empty()) throw InputError(path_, 0, "the file holds no element");
    root = top[0];
    for (size_t i = 1; i < top.size(); ++i) top[i]->Release();
  } else {
    root = document_;
    root->AddRef();
  }
  std::vector<IXMLDOMNode*> plugins;
  if (NodeName(root) == "plugin") {
    root->AddRef();
    plugins.push_back(root);
  }
  std::string miscased;
  int miscasedLine = 0;
  FindPlugins(root, &plugins, &miscased, &miscasedLine);
  std::vector<std::string> others;
  for (IXMLDOMNode* p : plugins) {
    bool present = false;
    std::string clsid = AttributeValue(p, "clsid", &present);
    if (!node_ && present && Upper(clsid) == kPluginClsidText) {
      node_ = p;
      node_->AddRef();
    } else if (present) {
      others.push_back(clsid + " (line " + std::to_string(simdev::XmlNodeLine(p)) + ")");
    } else if (!node_ && plugins.size() == 1 && p == root) {
      node_ = p;  // a bare plug-in node written without its class identifier
      node_->AddRef();
    }
    p->Release();
  }
  if (node_) {
    wholeHomeScreen_ = node_ != root;
  } else if (!miscased.empty()) {
    root->Release();
    for (const StartTag& t : ScanStartTags(ScannableText(ReadWholeFile(path_))))  // the line its tag begins on
      if (t.name == miscased && t.endLine == miscasedLine) {
        miscasedLine = t.at.line;
        break;
      }
    throw InputError(path_, miscasedLine, "element '" + miscased + "' is not 'plugin': the home screen reads only "
                                          "'plugin' elements (names are case-sensitive), so it never loads a plug-in "
                                          "from this one");
  } else if (!others.empty()) {
    std::string list;
    for (const std::string& o : others) list += (list.empty() ? "" : ", ") + o;
    root->Release();
    throw InputError(path_, 0, std::string("no \"plugin\" element has clsid=\"") + kPluginClsidText +
                                  "\"; found " + list);
  } else {
    node_ = root;  // the plug-in's node alone
    node_->AddRef();
  }
  root->Release();
}

namespace {

LayoutElement ElementOf(IXMLDOMNode* node) {
  LayoutElement element;
  element.name = NodeName(node);
  element.line = simdev::XmlNodeLine(node);
  element.endLine = element.line;
  element.attributes = NodeAttributes(node, element.line);
  return element;
}

// The DOM's line of an element is where its start tag ends; the scanned tags say where it and
// each attribute begin. Elements are matched by name and that line, each tag used once, in
// document order. The tags are indexed by both, so that a layout of many like elements is placed
// in time proportional to its size.
class TagFinder {
 public:
  explicit TagFinder(const std::string& path) : tags_(ScanStartTags(ScannableText(ReadWholeFile(path)))) {
    for (size_t i = 0; i < tags_.size(); ++i) byNameAndLine_[{tags_[i].name, tags_[i].endLine}].indices.push_back(i);
  }

  void Place(LayoutElement* element) {
    auto found = byNameAndLine_.find({element->name, element->line});
    if (found == byNameAndLine_.end() || found->second.next == found->second.indices.size()) return;
    const StartTag& tag = tags_[found->second.indices[found->second.next++]];
    element->line = tag.at.line;
    element->column = tag.at.column;
    // Where a name is written twice (not well-formed; the parser has said so), the last one is taken.
    std::unordered_map<std::string, TextPosition> attributeAt;
    for (const AttributePosition& p : tag.attributes) attributeAt[p.name] = p.at;
    for (LayoutAttribute& a : element->attributes) {
      auto at = attributeAt.find(a.name);
      const TextPosition where = at == attributeAt.end() ? tag.at : at->second;
      a.line = where.line;
      a.column = where.column;
    }
  }

 private:
  struct Unused {
    std::vector<size_t> indices;  // the tags of one name ending on one line, in document order
    size_t next = 0;              // the first not yet placed
  };
  std::vector<StartTag> tags_;
  std::map<std::pair<std::string, int>, Unused> byNameAndLine_;
};

}  // namespace

LayoutFile::LayoutFile(const std::string& path) : path_(path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw InputError(path, 0, "no such layout file");
  simdev::XmlError error;
  document_ = simdev::ParseXmlFile(path, &error);
  if (!document_) {
    if (error.line > 0)
      throw InputError(path, error.line, error.column, error.message);
    throw InputError(path, 0, error.message.empty() ? "not a readable XML file" : error.message);
  }
  try {
    FindNode();
  } catch (...) {
    if (node_) node_->Release();
    document_->Release();
    throw;
  }
  TagFinder tags(path);
  LayoutElement node = ElementOf(node_);
  tags.Place(&node);
  nodeLine_ = node.line;
  nodeColumn_ = node.column;
  attributes_ = node.attributes;
  for (IXMLDOMNode* child : ChildElements(node_)) {
    LayoutElement element = ElementOf(child);
    tags.Place(&element);
    children_.push_back(element);
    child->Release();
  }
}

LayoutFile::~LayoutFile() {
  if (node_) node_->Release();
  if (document_) document_->Release();
}

std::string LayoutFile::Folder() const {
  std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  return folder.empty() ? "." : folder.string();
}

namespace {

std::string AttributesText(const std::vector<LayoutAttribute>& attributes, const std::string& skip) {
  std::string text;
  for (const LayoutAttribute& a : attributes)
    if (a.name != skip) text += " " + a.name + "=\"" + HtmlEscape(a.value) + "\"";
  return text;
}

}  // namespace

IXMLDOMNode* PluginNodeWith(const LayoutFile& layout, const std::string& name, const std::string& value) {
  std::string text = "<plugin" + AttributesText(layout.Attributes(), name);
  if (!value.empty()) text += " " + name + "=\"" + HtmlEscape(value) + "\"";
  text += ">";
  for (const LayoutElement& e : layout.Children()) text += "<" + e.name + AttributesText(e.attributes, "") + "/>";
  text += "</plugin>";
  simdev::XmlError error;
  IXMLDOMNode* node = simdev::ParseXmlText(text, &error);
  if (!node) throw InputError(layout.Path(), layout.PluginLine(), "cannot set " + name + ": " + error.ToString());
  return node;
}

}  // namespace zendrel
