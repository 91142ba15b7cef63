// The two attribute tables of the layout, each tested in its own order.
#include "settings/layout_values.h"

#include "platform.h"

// The access code comes from the build as a narrow literal; two levels so TEXT() sees its text.
#define ZEN_WIDE_LITERAL2(text) TEXT(text)
#define ZEN_WIDE_LITERAL(text) ZEN_WIDE_LITERAL2(text)

namespace {

const WCHAR kSkin[] = TEXT("skin");
const WCHAR kState[] = TEXT("state");
const WCHAR kPercent[] = TEXT("percent");
const WCHAR kTime[] = TEXT("time");
const WCHAR kDebugAccessCode[] = ZEN_WIDE_LITERAL(ZENDREL_DEBUG_ACCESS_CODE);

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

// A value that does not fit is refused and the field keeps what it had: a shortened path would
// name another file, and a shortened style code another style or none.
void StoreText(WCHAR* field, size_t capacity, LPCWSTR value) {
  size_t length = 0;
  if (FAILED(StringCchLengthW(value, capacity, &length))) return;
  StringCchCopyW(field, capacity, value);
}

template <typename Apply>
void WithValue(IXMLDOMNode* attribute, Apply apply) {
  AttributeValue value(attribute);
  if (value.ok()) apply(value);
}

void ApplySkin(PluginState& s, LPCWSTR name, IXMLDOMNode* attribute) {
  if (Is(name, TEXT("selected")))
    WithValue(attribute, [&](const AttributeValue& v) { StoreText(s.m_skinSelectedPath, kPathCapacity, v.text()); });
  else if (Is(name, TEXT("unselected")))
    WithValue(attribute, [&](const AttributeValue& v) { StoreText(s.m_skinUnselectedPath, kPathCapacity, v.text()); });
  else if (Is(name, TEXT("x")))
    WithValue(attribute, [&](const AttributeValue& v) { s.m_skinX = v.number(); });
  else if (Is(name, TEXT("y")))
    WithValue(attribute, [&](const AttributeValue& v) { s.m_skinY = v.number(); });
}

void ApplyState(PluginState& s, LPCWSTR name, IXMLDOMNode* attribute) {
  if (Is(name, TEXT("selected")))
    WithValue(attribute, [&](const AttributeValue& v) { StoreText(s.m_stateSelectedPath, kPathCapacity, v.text()); });
  else if (Is(name, TEXT("unselected")))
    WithValue(attribute, [&](const AttributeValue& v) { StoreText(s.m_stateUnselectedPath, kPathCapacity, v.text()); });
  else if (Is(name, TEXT("x")))
    WithValue(attribute, [&](const AttributeValue& v) { s.m_stateX = v.number(); });
  else if (Is(name, TEXT("y")))
    WithValue(attribute, [&](const AttributeValue& v) { s.m_stateY = v.number(); });
}

// Only the exact word "bold" changes the weight; "Bold" or "700" leave what was there.
void ApplyWeight(LONG& weight, IXMLDOMNode* attribute) {
  WithValue(attribute, [&](const AttributeValue& v) {
    if (Is(v.text(), TEXT("bold"))) weight = 700;
  });
}

void ApplyPercent(PluginState& s, LPCWSTR name, IXMLDOMNode* attribute) {
  if (Is(name, TEXT("x")))
    WithValue(attribute, [&](const AttributeValue& v) { s.m_percentX = v.number(); });
  else if (Is(name, TEXT("y")))
    WithValue(attribute, [&](const AttributeValue& v) { s.m_percentY = v.number(); });
  else if (Is(name, TEXT("font-size")))
    WithValue(attribute, [&](const AttributeValue& v) { s.m_percentFontSize = v.number(); });
  else if (Is(name, TEXT("font-weight")))
    ApplyWeight(s.m_percentFontWeight, attribute);
}

void ApplyTime(PluginState& s, LPCWSTR name, IXMLDOMNode* attribute) {
  if (Is(name, TEXT("x")))
    WithValue(attribute, [&](const AttributeValue& v) { s.m_timeX = v.number(); });
  else if (Is(name, TEXT("y")))
    WithValue(attribute, [&](const AttributeValue& v) { s.m_timeY = v.number(); });
  else if (Is(name, TEXT("font-size")))
    WithValue(attribute, [&](const AttributeValue& v) { s.m_timeFontSize = v.number(); });
  else if (Is(name, TEXT("font-weight")))
    ApplyWeight(s.m_timeFontWeight, attribute);
  else if (Is(name, TEXT("format")))
    WithValue(attribute, [&](const AttributeValue& v) { StoreText(s.m_format, kFormatCapacity, v.text()); });
}

}  // namespace

void ApplyChildAttribute(PluginState& s, LPCWSTR elementName, LPCWSTR attributeName, IXMLDOMNode* attribute) {
  if (Is(elementName, kSkin)) {
    s.m_showSkin = 1;
    ApplySkin(s, attributeName, attribute);
  } else if (Is(elementName, kState)) {
    s.m_showState = 1;
    ApplyState(s, attributeName, attribute);
  } else if (Is(elementName, kPercent)) {
    s.m_showPercent = 1;
    ApplyPercent(s, attributeName, attribute);
  } else if (Is(elementName, kTime)) {
    s.m_showTime = 1;
    ApplyTime(s, attributeName, attribute);
  }
}

void ApplyNodeAttribute(PluginState& s, LPCWSTR name, IXMLDOMNode* attribute) {
  if (Is(name, TEXT("titre"))) {
    // The title is read so the walk asks the DOM the same as for any named attribute; it has no use.
    AttributeValue unused(attribute);
  } else if (Is(name, TEXT("debug"))) {
    WithValue(attribute, [&](const AttributeValue& v) {
      if (Is(v.text(), kDebugAccessCode)) s.m_debug = 1;
    });
  } else if (Is(name, TEXT("refresh"))) {
    WithValue(attribute, [&](const AttributeValue& v) { s.m_refreshSeconds = v.number(); });
  } else if (Is(name, TEXT("height"))) {
    WithValue(attribute, [&](const AttributeValue& v) { s.m_height = v.number(); });
  } else if (Is(name, TEXT("bgimage"))) {
    // Both copies take the value or neither does, so they never name different pictures.
    WithValue(attribute, [&](const AttributeValue& v) {
      s.m_showBackground = 1;
      size_t length = 0;
      if (FAILED(StringCchLengthW(v.text(), kPathCapacity, &length))) return;
      StoreText(s.m_backgroundPath, kPathCapacity, v.text());
      StoreText(s.m_backgroundPathCopy, kPathCopyCapacity, v.text());
    });
  } else if (Is(name, TEXT("marge_left"))) {
    WithValue(attribute, [&](const AttributeValue& v) { s.m_marginLeft = v.number(); });
  } else if (Is(name, TEXT("marge_right"))) {
    WithValue(attribute, [&](const AttributeValue& v) { s.m_marginRight = v.number(); });
  } else if (Is(name, TEXT("format"))) {
    WithValue(attribute, [&](const AttributeValue& v) { StoreText(s.m_format, kFormatCapacity, v.text()); });
  } else if (Is(name, TEXT("estimator"))) {
    WithValue(attribute, [&](const AttributeValue& v) {
      s.m_estimator = Is(v.text(), TEXT("banded")) ? kEstimatorBanded : kEstimatorDefault;
    });
  }
}
