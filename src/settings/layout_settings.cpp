// Initialize: the layout node's children, then its own attributes, walked through the DOM.
#include "settings/layout_settings.h"

#include "battery/banded_tracking.h"
#include "battery/estimator.h"
#include "settings/layout_values.h"
#include "settings/storage_root.h"

namespace {

// Used when the layout sets no refresh value and again when it sets 0, which is also what text
// without a leading number converts to.
const LONG kDefaultRefreshSeconds = 60000;

void WriteDefaults(PluginState& s) {
  s.m_percentFontSize = 10;
  s.m_timeFontSize = 10;
  s.m_percentFontWeight = 400;
  s.m_timeFontWeight = 400;
  s.m_showPercent = 0;
  s.m_percentX = 0;
  s.m_percentY = 0;
  s.m_showTime = 0;
  s.m_timeX = 0;
  s.m_timeY = 0;
  s.m_showSkin = 0;
  s.m_refreshSeconds = kDefaultRefreshSeconds;
  s.m_height = 40;
  s.m_skinX = 0;
  s.m_skinY = 0;
  s.m_skinUnselectedPath[0] = 0;
  s.m_skinSelectedPath[0] = 0;
  s.m_showState = 0;
  s.m_stateX = 0;
  s.m_stateY = 0;
  s.m_stateUnselectedPath[0] = 0;
  s.m_stateSelectedPath[0] = 0;
  s.m_debug = 0;
  s.m_useBanded = 0;
}

// A node's name, freed with the holder; null when it cannot be read.
class NodeName {
 public:
  explicit NodeName(IXMLDOMNode* node) {
    // Null keeps the destructor harmless after a failed read, as SysFreeString ignores null.
    if (FAILED(node->get_nodeName(&m_name))) m_name = nullptr;
  }
  ~NodeName() { SysFreeString(m_name); }
  NodeName(const NodeName&) = delete;
  NodeName& operator=(const NodeName&) = delete;
  BSTR get() const { return m_name; }

 private:
  BSTR m_name = nullptr;
};

// The element's show flag is set from here, once per attribute with a readable name, even one the
// element does not read. An element without attributes therefore stays hidden.
void ReadChildAttributes(PluginState& s, IXMLDOMNode* child, IXMLDOMNamedNodeMap* attributes, long count) {
  for (long j = 0; j < count; ++j) {
    IXMLDOMNode* attribute = nullptr;
    if (FAILED(attributes->get_item(j, &attribute)) || !attribute) continue;
    NodeName attributeName(attribute);
    if (attributeName.get()) {
      NodeName elementName(child);
      if (elementName.get()) ApplyChildAttribute(s, elementName.get(), attributeName.get(), attribute);
    }
    // The names are separate strings owned by their holders, so they may outlive the node released
    // here.
    attribute->Release();
  }
}

void ReadChild(PluginState& s, IXMLDOMNode* child) {
  IXMLDOMNamedNodeMap* attributes = nullptr;
  // Text and comment nodes succeed with a null map, so the null test is what skips them.
  if (FAILED(child->get_attributes(&attributes)) || !attributes) return;
  long count = 0;
  if (SUCCEEDED(attributes->get_length(&count)) && count > 0) ReadChildAttributes(s, child, attributes, count);
  attributes->Release();
}

void ReadChildren(PluginState& s, IXMLDOMNode* layoutNode) {
  IXMLDOMNodeList* children = nullptr;
  if (FAILED(layoutNode->get_childNodes(&children)) || !children) return;
  long count = 0;
  if (SUCCEEDED(children->get_length(&count)) && count > 0) {
    for (long i = 0; i < count; ++i) {
      IXMLDOMNode* child = nullptr;
      // A child that cannot be fetched is passed over and the walk goes on with the next.
      if (FAILED(children->get_item(i, &child)) || !child) continue;
      ReadChild(s, child);
      child->Release();
    }
  }
  children->Release();
}

void ReadOwnAttributes(PluginState& s, IXMLDOMNode* layoutNode) {
  IXMLDOMNamedNodeMap* attributes = nullptr;
  if (FAILED(layoutNode->get_attributes(&attributes)) || !attributes) return;
  long count = 0;
  if (SUCCEEDED(attributes->get_length(&count)) && count > 0) {
    for (long k = 0; k < count; ++k) {
      IXMLDOMNode* attribute = nullptr;
      if (FAILED(attributes->get_item(k, &attribute)) || !attribute) continue;
      NodeName name(attribute);
      if (name.get()) ApplyNodeAttribute(s, name.get(), attribute);
      attribute->Release();
    }
  }
  attributes->Release();
}

}  // namespace

HRESULT InitializeFromLayout(PluginState& s, HPLUGIN handle, IXMLDOMNode* layoutNode) {
  StartTracking(s, true);
  s.m_pluginHandle = handle;
  WriteDefaults(s);
  // A host that passes no node gets the defaults.
  if (layoutNode) {
    ReadChildren(s, layoutNode);
    ReadOwnAttributes(s, layoutNode);
  }
  if (s.m_refreshSeconds == 0) s.m_refreshSeconds = kDefaultRefreshSeconds;
  // Only the layout says whether the banded estimator runs, so it starts once the node is read.
  if (UsesBandedEstimator(s)) StartBandedTracking(s);
  // Comes last because it works on the paths just read. A kept background path may already be
  // converted, and a second pass leaves it alone: on version 4, "\IPSM\a.bmp" becomes
  // "\Storage\a.bmp", which no longer begins with "\IPSM".
  RewriteStorageRoots(s);
  return S_OK;
}
