// A saved block from outside through IPersistStream::Load, then paint, timer and information
// events as the host sends them, under a power status the input varies. Every GDI object made
// for a paint must be gone when it returns, and the object must leave nothing alive.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "device_control.h"
#include "plugin/PluginZen.h"
#include "state_invariants.h"
#include "support/quiet_site.h"

namespace {


// The example's pictures at the device paths its layout names, so blocks saved from it draw.
void PutExampleSkin() {
  const char* const names[] = {"background.bmp", "gauge.bmp", "gauge-selected.bmp", "power.bmp", "power-selected.bmp"};
  namespace fs = std::filesystem;
  const fs::path folder = simdev::HostPath(u"\\Storage\\Zendrel");
  fs::create_directories(folder);
  for (const char* name : names) {
    std::error_code ec;
    fs::copy_file(fs::path(ZEN_SOURCE_DIR) / "examples" / name, folder / name, fs::copy_options::overwrite_existing,
                  ec);
  }
}

LONG Int32At(const uint8_t* p) { return (LONG)((DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24)); }

// Between events the object may keep its background picture (one DC holding one bitmap) and
// nothing else; once it is gone, nothing at all.
void CheckObjects(const simdev::GdiCounts& before, bool objectAlive, const char* when) {
  const simdev::GdiCounts after = simdev::LiveGdiObjects();
  const int kept = objectAlive ? 1 : 0;
  if (after.dcs - before.dcs > kept || after.bitmaps - before.bitmaps > kept || after.dcs < before.dcs ||
      after.bitmaps < before.bitmaps || after.dcs - before.dcs != after.bitmaps - before.bitmaps ||
      !(after.fonts == before.fonts && after.brushes == before.brushes)) {
    fprintf(stderr, "GDI objects left alive %s: dcs %d->%d bitmaps %d->%d fonts %d->%d brushes %d->%d\n", when,
            before.dcs, after.dcs, before.bitmaps, after.bitmaps, before.fonts, after.fonts, before.brushes,
            after.brushes);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HDC screen = [] {
    PutExampleSkin();
    return simdev::CreateScreenDC(176, 220);
  }();
  static testkit::QuietSite site;

  // The block, padded with zeros; then a rectangle (16 bytes) and up to 8 events (3 bytes each).
  BYTE block[kPersistBlockSize] = {};
  memcpy(block, data, size < sizeof(block) ? size : sizeof(block));
  size_t at = sizeof(block);
  RECT rect = {0, 0, 176, 44};
  if (size >= at + 16) {
    rect = {Int32At(data + at), Int32At(data + at + 4), Int32At(data + at + 8), Int32At(data + at + 12)};
    at += 16;
  }

  const simdev::GdiCounts before = simdev::LiveGdiObjects();
  PluginZen* object = new PluginZen();
  object->SetSite(&site);
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK) abort();
  ULONG written = 0;
  stream->Write(block, sizeof(block), &written);
  LARGE_INTEGER start = {};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  object->Load(stream);
  stream->Release();

  int events = 0;
  do {
    BYTE ac = AC_LINE_OFFLINE, flag = BATTERY_FLAG_HIGH, percent = 80, kind = HOST_EVENT_PAINT;
    if (at + 3 <= size) {
      ac = data[at] & 1 ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
      kind = (data[at] >> 1) % 3;  // paint, timer or information
      kind = kind == 0 ? HOST_EVENT_PAINT : kind == 1 ? HOST_EVENT_TIMER : HOST_EVENT_INFORMATION;
      flag = data[at + 1];
      percent = data[at + 2];
      at += 3;
    }
    simdev::SetPower(ac, flag, percent);
    HostEvent event = {kind, screen, (BOOL)(events & 1), rect};
    object->OnEvent(&event);
    CheckObjects(before, true, "after an event");
  } while (at + 3 <= size && ++events < 8);

  IStream* saved = nullptr;
  if (CreateStreamOnHGlobal(nullptr, TRUE, &saved) != S_OK) abort();
  if (object->Save(saved, TRUE) != S_OK) fuzzcheck::Fail("Save did not answer S_OK");
  saved->Release();
  object->SetSite(nullptr);
  object->Release();
  CheckObjects(before, false, "once the object is gone");
  simdev::ClearMessageBoxes();
  // The diagnostic mode appends to its log at every event: it is not kept from run to run.
  DeleteFileW(TEXT("\\Storage\\verifmem.TXT"));
  return 0;
}
