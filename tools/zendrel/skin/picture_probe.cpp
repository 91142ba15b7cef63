#include "skin/picture_probe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "device_control.h"
#include "common/file_bytes.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

struct Reader {
  std::string bytes;
  size_t at = 0;
};

DWORD CALLBACK ReadPicture(LPSTR buffer, DWORD max, LPARAM param) {
  Reader* r = reinterpret_cast<Reader*>(param);
  size_t n = std::min<size_t>(max, r->bytes.size() - r->at);
  std::memcpy(buffer, r->bytes.data() + r->at, n);
  r->at += n;
  return static_cast<DWORD>(n);
}

// The host file behind a device path, when there is one.
std::string ExistingHostFile(const std::string& devicePath) {
  std::string host = simdev::HostPath(simdev::FromUtf8(devicePath));
  std::error_code ec;
  return !host.empty() && fs::is_regular_file(host, ec) ? host : "";
}

void Measure(HBITMAP bitmap, PictureProbe* p) {
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  p->decodes = true;
  p->width = info.bmWidth;
  p->height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  DeleteObject(bitmap);
}

}  // namespace

PictureProbe ProbeDib(const std::string& devicePath) {
  PictureProbe p;
  p.exists = !ExistingHostFile(devicePath).empty();
  if (!p.exists) return p;
  std::u16string path = simdev::FromUtf8(devicePath);
  HBITMAP bitmap = SHLoadDIBitmap(reinterpret_cast<LPCWSTR>(path.c_str()));
  if (bitmap) Measure(bitmap, &p);
  return p;
}

PictureProbe ProbeDecoded(const std::string& devicePath, int bitsPerPixel) {
  PictureProbe p;
  const std::string host = ExistingHostFile(devicePath);
  p.exists = !host.empty();
  if (!p.exists) return p;
  Reader reader{ReadWholeFile(host), 0};
  HDC screen = simdev::CreateScreenDC(1, 1);
  HBITMAP bitmap = nullptr;
  BYTE buffer[4096];
  DecompressRequest request{};
  request.dwSize = sizeof request;
  request.pbBuffer = buffer;
  request.dwBufferMax = sizeof buffer;
  request.phBM = &bitmap;
  request.iBitDepth = bitsPerPixel;
  request.lParam = reinterpret_cast<LPARAM>(&reader);
  request.hdc = screen;
  request.iScale = 100;
  request.iMaxWidth = 10000;
  request.iMaxHeight = 10000;
  request.pfnGetData = ReadPicture;
  DecompressImageIndirect(&request);
  if (bitmap) Measure(bitmap, &p);
  simdev::DeleteScreenDC(screen);
  return p;
}

PictureProbe ProbeAsThePluginLoads(const std::string& role, const std::string& devicePath, int bitsPerPixel) {
  return role == "bgimage" ? ProbeDecoded(devicePath, bitsPerPixel) : ProbeDib(devicePath);
}

std::string NotDecodedText(const std::string& role, const std::string& devicePath) {
  return role + " \"" + devicePath + "\" does not decode" +
         (role == "bgimage" ? " (BMP, PNG, JPEG or GIF), so nothing is drawn for it"
                            : " as a BMP file (gauge and icon pictures are read with SHLoadDIBitmap), so nothing is "
                              "drawn for it");
}

namespace {

uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint32_t Be32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3]));
}

// A 32-bit BMP's fourth bytes in use: neither all 0 (padding) nor all 255 (opaque).
bool BmpAlphaInUse(const std::string& b) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  if (static_cast<uint8_t>(b[28]) != 32 || b[29] != 0) return false;
  const uint32_t pixels = Le32(b, 10);
  bool zero = false, opaque = false, between = false;
  for (size_t at = pixels + 3; at < b.size(); at += 4) {
    const uint8_t a = static_cast<uint8_t>(b[at]);
    zero |= a == 0;
    opaque |= a == 255;
    between |= a != 0 && a != 255;
  }
  return between || (zero && opaque);
}

// PNG colour types 4 and 6 carry alpha; a tRNS chunk makes a colour transparent.
bool PngAlphaInUse(const std::string& b) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (b.size() < 33 || b.compare(0, 8, kSignature, 8) != 0) return false;
  const uint8_t colourType = static_cast<uint8_t>(b[25]);
  if (colourType == 4 || colourType == 6) return true;
  for (size_t at = 8; at + 8 <= b.size();) {
    const uint32_t length = Be32(b, at);
    const std::string type = b.substr(at + 4, 4);
    if (type == "tRNS") return true;
    if (type == "IDAT" || type == "IEND") return false;
    at += 12 + static_cast<size_t>(length);
  }
  return false;
}

}  // namespace

PictureAlpha AlphaOfFile(const std::string& hostPath) {
  const std::string bytes = ReadWholeFile(hostPath);
  if (BmpAlphaInUse(bytes)) return PictureAlpha::BmpAlpha;
  if (PngAlphaInUse(bytes)) return PictureAlpha::PngAlpha;
  return PictureAlpha::None;
}

std::string AlphaText(const std::string& role, PictureAlpha alpha) {
  const bool background = role == "bgimage";
  const std::string instead = background ? "make the background opaque, painted on the colour of the theme it is for"
                                         : "use a 24-bit BMP with #FF00FF (magenta) where the theme should show through";
  switch (alpha) {
    case PictureAlpha::None:
      return "";
    case PictureAlpha::BmpAlpha:
      return role + " is a 32-bit BMP with an alpha channel, which the plug-in ignores: its clear parts draw in their "
                    "own colour (black where the pixels are 0); " + instead;
    case PictureAlpha::PngAlpha:
      return role + " is a PNG with transparency, which the picture decoder flattens onto white: its clear and soft "
                    "edges come out white, a halo on a dark theme; " + instead;
  }
  return "";
}

}  // namespace zendrel
