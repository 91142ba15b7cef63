// Initialize against a DOM double whose calls fail one at a time: the answer stays S_OK, the walk
// goes on where it can, and every object handed out is released exactly once, nothing else.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device_control.h"
#include "settings/layout_settings.h"

namespace {

// Which call fails, and how: with an error, or with success and nothing in the out pointer.
enum class FailMode { Error, Nothing };

// All doubles share this one counter, so a call's number is its place in the whole walk. Counting
// starts at 1, which is why a failAt of 0 never matches. Calls that do not ask Fail(), such as
// get_nodeType, have no number and cannot be made to fail.
struct Plan {
  int calls = 0;
  int failAt = 0;  // 0: no call fails
  FailMode mode = FailMode::Error;
  int ownAttributesFrom = 0;  // the call that asks the layout node for its map
  bool Fail() { return ++calls == failAt; }
};
Plan g_plan;

// Reference accounting of one double: what it handed out, what callers added and released.
struct Tracked {
  std::string label;
  int handedOut = 0;
  int addRefs = 0;
  int releases = 0;
  // Add and Drop return the references still out: handed out plus added, less released. Nothing is
  // destroyed at 0, so a release too many is recorded instead of touching freed memory.
  ULONG Add() { return static_cast<ULONG>(++addRefs + handedOut - releases); }
  ULONG Drop() { return static_cast<ULONG>(handedOut + addRefs - ++releases); }
};
// Each record has its own allocation, so the pointers the doubles hold stay valid while the vector
// grows. Clearing it ends them all, so that must happen before new doubles are made.
std::vector<std::unique_ptr<Tracked>> g_tracked;

Tracked* Track(const std::string& label) {
  g_tracked.push_back(std::make_unique<Tracked>());
  g_tracked.back()->label = label;
  return g_tracked.back().get();
}

// The lists and maps point to nodes, and nodes make lists and maps. Both get_item bodies therefore
// stand after FakeNode, where tracked() is known.
class FakeNode;

class FakeList final : public IXMLDOMNodeList {
 public:
  FakeList(std::vector<FakeNode*> items, Tracked* t) : m_items(std::move(items)), m_t(t) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_t->Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return m_t->Drop(); }
  HRESULT STDMETHODCALLTYPE get_item(long index, IXMLDOMNode** item) override;
  HRESULT STDMETHODCALLTYPE get_length(long* length) override {
    // In Nothing mode the list reports success with a length of -1, where the map reports 0; a
    // caller must get through both without fetching items.
    if (g_plan.Fail()) {
      if (g_plan.mode == FailMode::Error) return E_FAIL;
      *length = -1;
      return S_OK;
    }
    *length = static_cast<long>(m_items.size());
    return S_OK;
  }

 private:
  std::vector<FakeNode*> m_items;
  Tracked* m_t;
};

class FakeMap final : public IXMLDOMNamedNodeMap {
 public:
  FakeMap(std::vector<FakeNode*> items, Tracked* t) : m_items(std::move(items)), m_t(t) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_t->Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return m_t->Drop(); }
  HRESULT STDMETHODCALLTYPE getNamedItem(BSTR, IXMLDOMNode** item) override {
    *item = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_item(long index, IXMLDOMNode** item) override;
  HRESULT STDMETHODCALLTYPE get_length(long* length) override {
    if (g_plan.Fail()) {
      if (g_plan.mode == FailMode::Error) return E_FAIL;
      *length = 0;
      return S_OK;
    }
    *length = static_cast<long>(m_items.size());
    return S_OK;
  }

 private:
  std::vector<FakeNode*> m_items;
  Tracked* m_t;
};

class FakeNode final : public IXMLDOMNode {
 public:
  // Members are initialized in the order they are declared, so m_name is filled before Track reads
  // it for the label. Declaring m_t ahead of m_name would break that.
  FakeNode(std::u16string name, std::u16string value, bool element)
      : m_name(std::move(name)), m_value(std::move(value)), m_element(element), m_t(Track(simdev::ToUtf8(m_name))) {}
  std::vector<FakeNode*> children;
  std::vector<FakeNode*> attributes;
  Tracked* tracked() const { return m_t; }
  bool isLayoutNode = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_t->Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return m_t->Drop(); }
  HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) override {
    *name = nullptr;
    if (g_plan.Fail()) return g_plan.mode == FailMode::Error ? E_FAIL : S_FALSE;
    *name = SysAllocString(m_name.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) override {
    // The variant is made empty before anything can fail, so a caller may clear it after an error
    // too. On success the string belongs to the caller; the accounting covers interfaces, not
    // strings.
    VariantInit(value);
    if (g_plan.Fail()) {
      if (g_plan.mode == FailMode::Error) return E_FAIL;
      value->vt = VT_NULL;
      return S_FALSE;
    }
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(m_value.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) override {
    *type = m_element ? NODE_ELEMENT : NODE_ATTRIBUTE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** parent) override {
    *parent = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** list) override {
    *list = nullptr;
    if (g_plan.Fail()) return g_plan.mode == FailMode::Error ? E_FAIL : S_FALSE;
    // Each call makes a new list with a record of its own, so two fetches of the same children are
    // balanced separately.
    auto* made = new FakeList(children, Track(simdev::ToUtf8(m_name) + ".children"));
    // The node owns the list, because Release only counts; the list lives as long as the node.
    m_lists.emplace_back(made);
    // back() is the record Track has just added, so nothing else may be registered between the two
    // lines.
    ++g_tracked.back()->handedOut;
    *list = made;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** map) override {
    *map = nullptr;
    // This must come before Fail(), which takes the next number: if 20 calls were made so far,
    // this one is call 21.
    if (isLayoutNode) g_plan.ownAttributesFrom = g_plan.calls + 1;
    if (g_plan.Fail()) return g_plan.mode == FailMode::Error ? E_FAIL : S_FALSE;
    // The call is already counted here, so asking an attribute or text node for its map takes a
    // number although it yields nothing.
    if (!m_element) return S_FALSE;
    auto* made = new FakeMap(attributes, Track(simdev::ToUtf8(m_name) + ".attributes"));
    m_maps.emplace_back(made);
    ++g_tracked.back()->handedOut;
    *map = made;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_text(BSTR* text) override {
    *text = nullptr;
    return E_NOTIMPL;
  }

 private:
  std::u16string m_name;
  std::u16string m_value;
  bool m_element;
  Tracked* m_t;
  std::vector<std::unique_ptr<FakeList>> m_lists;
  std::vector<std::unique_ptr<FakeMap>> m_maps;
};


HRESULT FakeList::get_item(long index, IXMLDOMNode** item) {
  *item = nullptr;
  if (g_plan.Fail()) return g_plan.mode == FailMode::Error ? E_FAIL : S_FALSE;
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return S_FALSE;
  // The reference is booked on the node itself, so repeated fetches of one node add up in a single
  // record.
  ++m_items[static_cast<size_t>(index)]->tracked()->handedOut;
  *item = m_items[static_cast<size_t>(index)];
  return S_OK;
}

HRESULT FakeMap::get_item(long index, IXMLDOMNode** item) {
  *item = nullptr;
  if (g_plan.Fail()) return g_plan.mode == FailMode::Error ? E_FAIL : S_FALSE;
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return S_FALSE;
  ++m_items[static_cast<size_t>(index)]->tracked()->handedOut;
  *item = m_items[static_cast<size_t>(index)];
  return S_OK;
}

// <p refresh="120" format="DHM"> text <skin x="5" selected="\IPSM\a.bmp"/> <time y="6"/> </p>
struct Layout {
  // The nodes are owned here, while children and attributes hold plain pointers to them. Separate
  // allocations keep those pointers valid as the vector grows.
  std::vector<std::unique_ptr<FakeNode>> nodes;
  FakeNode* root = nullptr;
  FakeNode* Add(const char16_t* name, const char16_t* value, bool element) {
    nodes.push_back(std::make_unique<FakeNode>(name, value, element));
    return nodes.back().get();
  }
  Layout() {
    root = Add(u"p", u"", true);
    root->isLayoutNode = true;
    FakeNode* text = Add(u"#text", u" ", false);
    FakeNode* skin = Add(u"skin", u"", true);
    skin->attributes = {Add(u"x", u"5", false), Add(u"selected", u"\\IPSM\\a.bmp", false)};
    FakeNode* time = Add(u"time", u"", true);
    time->attributes = {Add(u"y", u"6", false)};
    root->children = {text, skin, time};
    root->attributes = {Add(u"refresh", u"120", false), Add(u"format", u"DHM", false)};
  }
};

struct Outcome {
  HRESULT result;
  PluginState state;
  std::string unbalanced;  // every double whose releases differ from what it handed out
};

Outcome RunWithFailure(int failAt, FailMode mode) {
  // The old records must go before Layout is built, since the constructor of each node registers a
  // new one.
  g_tracked.clear();
  g_plan = Plan();
  g_plan.failAt = failAt;
  g_plan.mode = mode;
  Outcome out;
  {
    Layout layout;
    out.result = InitializeFromLayout(out.state, 3, layout.root);
    for (const auto& t : g_tracked) {
      // The root is passed in directly and not handed out, so for it the releases must equal the
      // added references alone.
      if (t->releases != t->handedOut + t->addRefs)
        out.unbalanced += t->label + " handed out " + std::to_string(t->handedOut) + ", added " +
                          std::to_string(t->addRefs) + ", released " + std::to_string(t->releases) + "; ";
    }
  }
  return out;
}

TEST(LayoutDomFailures, EveryFailingCallStillAnswersOkAndReleasesWhatWasObtained) {
  simdev::SetProfile(simdev::KnownProfiles().front());
  Outcome clean = RunWithFailure(0, FailMode::Error);
  // Both numbers must be read before the next run, which resets g_plan.
  const int total = g_plan.calls;
  const int ownFrom = g_plan.ownAttributesFrom;
  ASSERT_EQ(clean.result, S_OK);
  ASSERT_EQ(clean.unbalanced, "");
  ASSERT_EQ(clean.state.m_skinX, 5);
  ASSERT_EQ(clean.state.m_timeY, 6);
  // The layout says \IPSM\a.bmp, so the first folder of the path is expected to be replaced on the
  // way into the state.
  ASSERT_EQ(simdev::ToUtf8(clean.state.m_skinSelectedPath), "\\Storage\\a.bmp");
  ASSERT_EQ(clean.state.m_refreshSeconds, 120);
  ASSERT_EQ(simdev::ToUtf8(clean.state.m_format), "DHM");
  // The two checks prove that there are calls on both sides of the boundary: the children are
  // walked first and the layout node's own attributes after them. Without this the loop could
  // leave one of its branches untested.
  ASSERT_GT(ownFrom, 1);
  ASSERT_GT(total, ownFrom);

  for (FailMode mode : {FailMode::Error, FailMode::Nothing}) {
    // Up to the failing call a run is the same as the clean one, so the numbers measured there
    // still tell which part of the walk is hit, even if fewer calls follow.
    for (int failAt = 1; failAt <= total; ++failAt) {
      Outcome o = RunWithFailure(failAt, mode);
      const char* how = mode == FailMode::Error ? "error" : "nothing";
      EXPECT_EQ(o.result, S_OK) << "call " << failAt << " failing with " << how;
      EXPECT_EQ(o.unbalanced, "") << "call " << failAt << " failing with " << how;
      // A failure in one part of the walk leaves the other part whole.
      if (failAt < ownFrom) {
        EXPECT_EQ(o.state.m_refreshSeconds, 120) << "call " << failAt << " (children) failing with " << how;
        EXPECT_EQ(simdev::ToUtf8(o.state.m_format), "DHM") << "call " << failAt << " failing with " << how;
      } else {
        EXPECT_EQ(o.state.m_skinX, 5) << "call " << failAt << " (own attributes) failing with " << how;
        EXPECT_EQ(o.state.m_timeY, 6) << "call " << failAt << " failing with " << how;
      }
    }
  }
}

}  // namespace
