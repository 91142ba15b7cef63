// Applying one layout attribute to the state record, by the exact, case-sensitive names of the
// layout: a child element's attribute ("skin", "state", "percent", "time") or one of the
// layout node's own.
#pragma once

#include "battery/plugin_state.h"

// Sets the element's show flag, then applies the attribute when its name is one the element
// reads; the value is read from the attribute node only then.
void ApplyChildAttribute(PluginState& s, LPCWSTR elementName, LPCWSTR attributeName, IXMLDOMNode* attribute);
// Applies one of the layout node's own attributes.
void ApplyNodeAttribute(PluginState& s, LPCWSTR attributeName, IXMLDOMNode* attribute);
