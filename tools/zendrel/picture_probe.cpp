#include "picture_probe.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "device_control.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

// The file in memory and how much of it has been handed out; it reaches the callback through the
// request's lParam.
struct Reader {
  std::string bytes;
  size_t at = 0;
};

// Hands over the next piece of the file. With 4096 bytes asked for at a time, a file of 10000
// gives 4096, 4096, 1808 and then 0, which marks the end.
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

// Takes ownership of the bitmap and deletes it, so the caller must not use the handle afterwards.
void Measure(HBITMAP bitmap, PictureProbe* p) {
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  p->decodes = true;
  p->width = info.bmWidth;
  // A negative height marks rows stored top down; the reported size is positive either way.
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
  // With no bitmap, exists stays true and decodes false: the file is there but its loader cannot
  // read it.
  if (bitmap) Measure(bitmap, &p);
  return p;
}

PictureProbe ProbeDecoded(const std::string& devicePath, int bitsPerPixel) {
  PictureProbe p;
  const std::string host = ExistingHostFile(devicePath);
  p.exists = !host.empty();
  if (!p.exists) return p;
  std::ifstream in(host, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  Reader reader{s.str(), 0};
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

}  // namespace zendrel
