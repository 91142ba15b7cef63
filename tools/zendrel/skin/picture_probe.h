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

// The loader the plug-in uses for a picture of this role ("bgimage", "skin selected", ...).
PictureProbe ProbeAsThePluginLoads(const std::string& role, const std::string& devicePath, int bitsPerPixel);

// Why the plug-in draws nothing for a picture on the device that its loader cannot read; lint
// and the commands that stage pictures say it in the same words.
std::string NotDecodedText(const std::string& role, const std::string& devicePath);

// What a picture file holds of transparency beyond the colour key, which the plug-in ignores:
// a 32-bit BMP whose fourth bytes vary (an alpha channel in use), or a PNG with an alpha channel or
// a transparent colour (tRNS).
enum class PictureAlpha { None, BmpAlpha, PngAlpha };
PictureAlpha AlphaOfFile(const std::string& hostPath);

// What the plug-in makes of that alpha for a picture of this role, and what to do instead; "" when
// there is none.
std::string AlphaText(const std::string& role, PictureAlpha alpha);

}  // namespace zendrel
