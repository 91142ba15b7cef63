// Writing a DC as the image format its file name asks for: PNG, or a 24-bit BMP.
#pragma once

#include <string>

#include "platform.h"

namespace zendrel {

enum class ImageFormat { Png, Bmp };

// The format the name's extension asks for; throws UsageError naming option for any other, before
// any work is done.
ImageFormat ImageFormatOf(const std::string& option, const std::string& path);

// A top-down 32-bit DIB section (blue, green, red, unused), the layout the PNG encoder takes.
HBITMAP CreateBgrxBitmap(HDC dc, int width, int height, void** bits);

// Writes width x height pixels of dc, creating the parent folder; throws InputError.
void SaveImage(HDC dc, int width, int height, const std::string& path);

}  // namespace zendrel
