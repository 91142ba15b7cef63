// The module count: live plug-in objects plus outstanding factory locks, kept beside the object
// that counts itself in it. While it is not 0 the module may not be unloaded. Plain increments:
// every caller is on the host's thread.
#pragma once

#include "platform.h"

extern LONG g_moduleCount;
