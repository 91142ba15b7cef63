// The layout XML into the state record: defaults, the node's child elements and attributes, and
// the image paths adapted to the persistent store of the running system.
#pragma once

#include "battery/plugin_state.h"

// Starts the battery tracking, writes the defaults and reads the layout node. Always S_OK: a DOM
// call that fails ends only the part of the walk that needs its answer, and every node, list and
// map obtained is released exactly once.
HRESULT InitializeFromLayout(PluginState& s, HPLUGIN handle, IXMLDOMNode* layoutNode);
