// The six image paths adapted to the persistent store of the running system: "\Storage" on
// major version 4, "\IPSM" on every other.
#pragma once

#include "battery/plugin_state.h"

void RewriteStorageRoots(PluginState& s);
