// The plug-in's class: the identifier hosts create it by, in binary and as the text layouts and
// the registry spell it.
#pragma once

#include "platform.h"

// {6B1E4F2A-93C7-4D85-B20E-7A5C39D1F648}
static const CLSID CLSID_PluginZen = {0x6B1E4F2A, 0x93C7, 0x4D85, {0xB2, 0x0E, 0x7A, 0x5C, 0x39, 0xD1, 0xF6, 0x48}};
// A narrow literal, so it joins a TEXT() literal as well as a host's string.
#define ZEN_PLUGIN_CLSID_TEXT "{6B1E4F2A-93C7-4D85-B20E-7A5C39D1F648}"

// The keys under HKEY_CLASSES_ROOT that registration writes.
static const WCHAR kPluginClassKey[] = TEXT("CLSID\\" ZEN_PLUGIN_CLSID_TEXT);
static const WCHAR kPluginServerSubkey[] = TEXT("InprocServer32");
static const WCHAR kPluginServerKey[] = TEXT("CLSID\\" ZEN_PLUGIN_CLSID_TEXT "\\InprocServer32");
