// The one header the plug-in includes: the slice of the Windows CE API that it calls.
// On Windows it is the SDK's own declarations plus the CE-only calls; elsewhere it is the
// simulated device, declared by us from what the plug-in needs.
#pragma once

#if defined(_WIN32)
#include "win32/win32_platform.h"
#else
#include "sim/sim_platform.h"
#endif
