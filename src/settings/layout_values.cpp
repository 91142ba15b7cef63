// The layout's attributes applied through the one table of names, kinds and fields.
#include "settings/layout_values.h"

#include "battery/persist_block.h"
#include "formats/layout_names.h"
#include "platform.h"

// The access code comes from the build as a narrow literal; two levels so TEXT() sees its text.
#define ZEN_WIDE_LITERAL2(text) TEXT(text)
#define ZEN_WIDE_LITERAL(text) ZEN_WIDE_LITERAL2(text)

namespace {

const WCHAR kDebugAccessCode[] = ZEN_WIDE_LITERAL(ZENDREL_DEBUG_ACCESS_CODE);
const LONG kBoldWeight = 700;

bool Is(LPCWSTR a, LPCWSTR b) { return wcscmp(a, b) == 0; }

// The attribute's value as text, read only for a matching name; false when it cannot be read.
class AttributeValue {
 public:
  explicit AttributeValue(IXMLDOMNode* attribute) {
    VariantInit(&m_value);
    m_ok = SUCCEEDED(attribute->get_nodeValue(&m_value)) && V_VT(&m_value) == VT_BSTR;
  }
  ~AttributeValue() { VariantClear(&m_value); }
  AttributeValue(const AttributeValue&) = delete;
  AttributeValue& operator=(const AttributeValue&) = delete;

  bool ok() const { return m_ok; }
  LPCWSTR text() const { return V_BSTR(&m_value) ? V_BSTR(&m_value) : TEXT(""); }
  LONG number() const { return static_cast<LONG>(_wtol(text())); }

 private:
  VARIANT m_value;
  bool m_ok = false;
};

void SetFlag(PluginState& s, unsigned field) {
  if (field == kNoBlockField) return;
  LONG* flag = BlockLongField(s, field);
  if (flag) *flag = 1;
}

void StoreText(PluginState& s, unsigned field, LPCWSTR value) {
  if (field == kNoBlockField) return;
  unsigned capacity = 0;
  WCHAR* text = BlockTextField(s, field, &capacity);
  if (text) StringCchCopyW(text, capacity, value);
}

// A text that does not fit is refused and the fields keep what they had: a shortened path would
// name another file, and a shortened style code another style or none.
void StoreWholeText(PluginState& s, const LayoutAttributeName& entry, LPCWSTR value) {
  size_t length = 0;
  if (FAILED(StringCchLengthW(value, entry.capacity, &length))) return;
  StoreText(s, entry.field, value);
  StoreText(s, entry.copyField, value);
}

void Apply(PluginState& s, const LayoutAttributeName& entry, IXMLDOMNode* attribute) {
  AttributeValue value(attribute);
  // An unused attribute is still read, so the walk asks the DOM the same as for any named one.
  if (!value.ok() || entry.kind == kLayoutUnused) return;
  SetFlag(s, entry.showField);
  switch (entry.kind) {
    case kLayoutNumber:
      if (LONG* number = BlockLongField(s, entry.field)) *number = value.number();
      break;
    case kLayoutPath:
    case kLayoutStyleCode:
      StoreWholeText(s, entry, value.text());
      break;
    case kLayoutWeight:
      // Only the exact word "bold" changes the weight; "Bold" or "700" leave what was there.
      if (Is(value.text(), TEXT("bold")))
        if (LONG* weight = BlockLongField(s, entry.field)) *weight = kBoldWeight;
      break;
    case kLayoutAccessCode:
      if (Is(value.text(), kDebugAccessCode))
        if (BYTE* flag = BlockByteField(s, entry.field)) *flag = 1;
      break;
    case kLayoutEstimator:
      s.m_useBanded = Is(value.text(), kBandedEstimatorWord) ? 1 : 0;
      break;
    case kLayoutUnused:
      break;
  }
}

// The entry for an attribute of the element (null: the node's own), or null when none reads it.
const LayoutAttributeName* FindAttribute(LPCWSTR elementName, LPCWSTR attributeName) {
  for (const LayoutAttributeName& entry : kLayoutAttributes) {
    const bool sameOwner = elementName ? entry.element && Is(entry.element, elementName) : !entry.element;
    if (sameOwner && Is(entry.name, attributeName)) return &entry;
  }
  return nullptr;
}

}  // namespace

void ApplyChildAttribute(PluginState& s, LPCWSTR elementName, LPCWSTR attributeName, IXMLDOMNode* attribute) {
  for (const LayoutElementName& element : kLayoutElements) {
    if (!Is(elementName, element.name)) continue;
    SetFlag(s, element.showField);
    const LayoutAttributeName* entry = FindAttribute(element.name, attributeName);
    if (entry) Apply(s, *entry, attribute);
    return;
  }
}

void ApplyNodeAttribute(PluginState& s, LPCWSTR name, IXMLDOMNode* attribute) {
  const LayoutAttributeName* entry = FindAttribute(nullptr, name);
  if (entry) Apply(s, *entry, attribute);
}
