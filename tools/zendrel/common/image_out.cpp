#include "common/image_out.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "device_control.h"
#include "common/errors.h"
#include "common/file_bytes.h"
#include "common/png_writer.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

void Put(std::vector<uint8_t>* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Bottom-up rows of blue, green, red, each padded to four bytes, as a BMP file keeps them.
bool SaveBmp(HDC dc, int width, int height, const std::string& path, std::string* error) {
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t size = 54 + stride * static_cast<uint32_t>(height);
  std::vector<uint8_t> b;
  b.reserve(size);
  b.push_back('B');
  b.push_back('M');
  Put(&b, size, 4);
  Put(&b, 0, 4);
  Put(&b, 54, 4);
  Put(&b, 40, 4);
  Put(&b, static_cast<uint32_t>(width), 4);
  Put(&b, static_cast<uint32_t>(height), 4);
  Put(&b, 1, 2);
  Put(&b, 24, 2);
  for (int i = 0; i < 6; ++i) Put(&b, 0, 4);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      b.push_back(GetBValue(c));
      b.push_back(GetGValue(c));
      b.push_back(GetRValue(c));
    }
    for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < stride; ++pad) b.push_back(0);
  }
  return WriteWholeFile(path, b.data(), b.size(), error);
}

// The picture as top-down blue, green, red, unused bytes, for the PNG encoder the frames use.
bool SavePngFast(HDC dc, int width, int height, const std::string& path, std::string* error) {
  void* bits = nullptr;
  HBITMAP copy = CreateBgrxBitmap(dc, width, height, &bits);
  HDC copyDc = CreateCompatibleDC(dc);
  *error = "cannot copy the picture";
  bool ok = copy && copyDc && bits;
  if (ok) {
    HGDIOBJ old = SelectObject(copyDc, copy);
    ok = BitBlt(copyDc, 0, 0, width, height, dc, 0, 0, SRCCOPY) &&
         WritePngBgrx(path, static_cast<const uint8_t*>(bits), width, height, error);
    SelectObject(copyDc, old);
  }
  if (copyDc) DeleteDC(copyDc);
  if (copy) DeleteObject(copy);
  return ok;
}

}  // namespace

HBITMAP CreateBgrxBitmap(HDC dc, int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

ImageFormat ImageFormatOf(const std::string& option, const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".png") return ImageFormat::Png;
  if (ext == ".bmp") return ImageFormat::Bmp;
  throw UsageError(option + ": '" + path + "': zendrel writes PNG (.png) or BMP (.bmp) pictures" +
                   (ext.empty() ? std::string(", and the name has no extension") : ", not " + ext));
}

// Written beside its name and moved over it only when whole, as a run's outputs are staged: a full
// disk or a failed write leaves the earlier picture as it was.
void SaveImage(HDC dc, int width, int height, const std::string& path) {
  ImageFormat format = ImageFormatOf("--out", path);
  std::error_code ec;
  const fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const std::string partial =
      (target.parent_path() / ("." + target.filename().string() + ".zendrel-partial-" + std::to_string(getpid())))
          .string();
  std::string error;
  const bool written = format == ImageFormat::Bmp ? SaveBmp(dc, width, height, partial, &error)
                                                  : SavePngFast(dc, width, height, partial, &error);
  if (written && std::rename(partial.c_str(), path.c_str()) != 0)
    error = std::string("cannot move the new picture into place: ") + std::strerror(errno);
  else if (written)
    return;
  unlink(partial.c_str());
  throw InputError(path, 0, error + "; any earlier picture of this name is left as it was");
}

}  // namespace zendrel
