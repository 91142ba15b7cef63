// What the plug-in's two picture loaders make of a file on the device: the skin's BMP loader and
// the image decompression entry the background goes through.
#pragma once

#include <string>

namespace zendrel {

struct PictureProbe {
  bool exists = false, decodes = false;
  int width = 0, height = 0;
};

// SHLoadDIBitmap, as the gauge and the icon are loaded.
PictureProbe ProbeDib(const std::string& devicePath);
// DecompressImageIndirect at the given depth, as the background is loaded.
PictureProbe ProbeDecoded(const std::string& devicePath, int bitsPerPixel);

}  // namespace zendrel
