// What a parsed layout needs before the DOM hands it out: namespace declarations listed as the
// attributes they are in the device's DOM, and a bound on what entity references expand to.
#include <libxml/entities.h>
#include <libxml/tree.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>

#include "xml_dom_internal.h"

namespace simdev {
namespace xmldom {
namespace {

// Entities that refer to entities deeper than this are refused; libxml2 itself stops at 40.
constexpr int kMaxEntityNesting = 40;

// The next node of a walk over the whole tree, in document order, without recursion: first
// child, else next sibling, else the next sibling of the nearest ancestor that has one.
xmlNodePtr NextInTree(xmlNodePtr node, xmlNodePtr top) {
  if (node->type == XML_ELEMENT_NODE && node->children) return node->children;
  while (node && node != top) {
    if (node->next) return node->next;
    node = node->parent;
  }
  return nullptr;
}

// Every declaration on an element becomes an attribute named "xmlns" or "xmlns:prefix" ahead
// of the others, as the device's DOM lists them.
void ListNamespaceDeclarations(xmlNodePtr element) {
  xmlAttrPtr first = nullptr;
  xmlAttrPtr last = nullptr;
  for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
    std::string name = "xmlns";
    if (ns->prefix) name += std::string(":") + reinterpret_cast<const char*>(ns->prefix);
    xmlAttrPtr attribute = xmlNewDocProp(element->doc, BAD_CAST name.c_str(), ns->href ? ns->href : BAD_CAST "");
    if (!attribute) continue;
    attribute->parent = element;
    if (last) {
      last->next = attribute;
      attribute->prev = last;
    } else {
      first = attribute;
    }
    last = attribute;
  }
  if (!first) return;
  last->next = element->properties;
  if (element->properties) element->properties->prev = last;
  element->properties = first;
}

// Measures what values expand to, each entity's expansion counted once.
class ExpansionMeter {
 public:
  // Bytes of the text that the nodes from `first` on give (text, CDATA and expanded references);
  // SIZE_MAX when entities nest too deep.
  size_t Length(xmlNodePtr first, int depth) {
    size_t total = 0;
    for (xmlNodePtr n = first; n; n = n->next) total = Add(total, NodeLength(n, depth));
    return total;
  }

  size_t NodeLength(xmlNodePtr n, int depth) {
    if (depth > kMaxEntityNesting) return SIZE_MAX;
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE)
      return n->content ? std::strlen(reinterpret_cast<const char*>(n->content)) : 0;
    if (n->type == XML_ENTITY_REF_NODE) return EntityLength(reinterpret_cast<xmlEntityPtr>(n->children), depth);
    return 0;
  }

  static size_t Add(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

 private:
  size_t EntityLength(xmlEntityPtr entity, int depth) {
    if (!entity || entity->type != XML_ENTITY_DECL) return 0;
    auto known = m_lengths.find(entity);
    if (known != m_lengths.end()) return known->second;
    // Parsed content where libxml2 made it, otherwise the replacement text as written.
    size_t length = entity->children ? Length(entity->children, depth + 1)
                                     : (entity->content ? std::strlen(reinterpret_cast<const char*>(entity->content)) : 0);
    m_lengths[entity] = length;
    return length;
  }

  std::map<xmlEntityPtr, size_t> m_lengths;
};

}  // namespace

bool PrepareDocument(xmlDocPtr doc, size_t documentBytes, int* line, std::string* message) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (!root) return true;
  // No field holds more than a few hundred units, so a document may expand to its own size and
  // a few megabytes beyond; past that, reading its values would cost seconds and gigabytes.
  const size_t bound = documentBytes + kMaxExpansionBytes;
  ExpansionMeter meter;
  size_t total = 0;
  for (xmlNodePtr node = root; node; node = NextInTree(node, root)) {
    size_t here = 0;
    if (node->type == XML_ELEMENT_NODE) {
      for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
        here = ExpansionMeter::Add(here, meter.Length(attribute->children, 0));
    } else if (node->type == XML_ENTITY_REF_NODE) {
      here = meter.NodeLength(node, 0);
    } else {
      continue;
    }
    total = ExpansionMeter::Add(total, here);
    if (total > bound) {
      xmlNodePtr where = node->type == XML_ELEMENT_NODE ? node : node->parent;
      const long at = where ? xmlGetLineNo(where) : 0;
      *line = at > 0 && at <= INT_MAX ? static_cast<int>(at) : 0;
      *message = "entity references expand past " + std::to_string(bound) + " bytes";
      return false;
    }
  }
  for (xmlNodePtr node = root; node; node = NextInTree(node, root)) {
    if (node->type == XML_ELEMENT_NODE) ListNamespaceDeclarations(node);
  }
  return true;
}

}  // namespace xmldom
}  // namespace simdev
