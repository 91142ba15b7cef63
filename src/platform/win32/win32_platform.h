// Real Win32: the SDK's own headers, plus the CE-only calls the plug-in makes, which this
// folder's sources provide on desktop Windows.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#define STRSAFE_NO_DEPRECATE

#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <msxml.h>
#include <shlobj.h>
#include <oleauto.h>
#include <strsafe.h>
#include <wchar.h>

#include "ce_power.h"
#include "ce_shell.h"
#include "ce_imgdecmp.h"
#include "long_file_path.h"
