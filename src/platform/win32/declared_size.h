// The size a PNG, JPEG or GIF declares in its header, read before the imaging library sees the
// file: WIC on 64-bit Wine crashes on a JPEG that declares a size it cannot hold.
#pragma once

#include "platform.h"

// Answers false when the header is missing, cut short or declares an empty picture.
bool DeclaredPictureSize(const BYTE* data, DWORD size, UINT* width, UINT* height);
