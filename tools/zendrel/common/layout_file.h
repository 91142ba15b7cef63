// A layout file as the host reads it: a whole home-screen file, in which the plug-in's node is
// the "plugin" element with the plug-in's class identifier, or the plug-in's node alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform.h"

namespace zendrel {

extern const char kPluginClsidText[];  // the plug-in's class identifier as layouts write it

// Lines and columns count from 1: an attribute's are where its name begins, an element's where its
// start tag does. Without the layout's text to scan (a UTF-16 file), both are the line on which
// the start tag ends, at column 1.
struct LayoutAttribute {
  std::string name, value;
  int line = 0;
  int column = 1;
};

struct LayoutElement {
  std::string name;
  int line = 0;
  int column = 1;
  int endLine = 0;  // the line of its start tag's '>'
  std::vector<LayoutAttribute> attributes;
};

class LayoutFile {
 public:
  // Throws InputError naming the file, line and column of a parse error, or why no node was found.
  explicit LayoutFile(const std::string& path);
  ~LayoutFile();
  LayoutFile(const LayoutFile&) = delete;
  LayoutFile& operator=(const LayoutFile&) = delete;

  const std::string& Path() const { return path_; }
  std::string Folder() const;
  IXMLDOMNode* PluginNode() const { return node_; }
  int PluginLine() const { return nodeLine_; }
  int PluginColumn() const { return nodeColumn_; }
  bool WholeHomeScreen() const { return wholeHomeScreen_; }
  const std::vector<LayoutAttribute>& Attributes() const { return attributes_; }
  const std::vector<LayoutElement>& Children() const { return children_; }

 private:
  void FindNode();

  std::string path_;
  IXMLDOMNode* document_ = nullptr;
  IXMLDOMNode* node_ = nullptr;
  int nodeLine_ = 0;
  int nodeColumn_ = 1;
  bool wholeHomeScreen_ = false;
  std::vector<LayoutAttribute> attributes_;
  std::vector<LayoutElement> children_;
};

// The plug-in's node made again from what the plug-in reads of it (its attributes, its children's
// attributes), with the attribute `name` set to `value`, or dropped when value is empty. The
// caller releases the node.
IXMLDOMNode* PluginNodeWith(const LayoutFile& layout, const std::string& name, const std::string& value);

// Reading the DOM in host code.
std::string NodeName(IXMLDOMNode* node);
std::string NodeValue(IXMLDOMNode* node);
std::vector<IXMLDOMNode*> ChildElements(IXMLDOMNode* node);  // each holds one reference
std::vector<LayoutAttribute> NodeAttributes(IXMLDOMNode* node, int line);

}  // namespace zendrel
