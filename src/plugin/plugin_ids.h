// The class identifier of the plug-in object, which the module registers and hosts create.
#pragma once

#include "platform.h"

// {6B1E4F2A-93C7-4D85-B20E-7A5C39D1F648}
static const CLSID CLSID_PluginZen = {0x6B1E4F2A, 0x93C7, 0x4D85, {0xB2, 0x0E, 0x7A, 0x5C, 0x39, 0xD1, 0xF6, 0x48}};
