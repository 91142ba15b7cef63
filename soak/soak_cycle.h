// The soak: the example skin loaded through quorvane.dll's exports as the home screen loads it,
// then timer and paint events one after the other while the power status runs down and charges
// up again, with the live GDI objects and the heap in use sampled as it goes.
#pragma once

#include <malloc.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "device_control.h"
#include "formats/plugin_class.h"
#include "host/host_contract.h"
#include "platform.h"
#include "support/plugin_node.h"
#include "support/quiet_site.h"

namespace soak {

struct Sample {
  uint64_t cycle = 0;
  simdev::GdiCounts gdi;
  size_t heapBytes = 0;  // in use by malloc, mapped blocks included
};

struct Result {
  std::string error;            // empty when the soak ran
  std::vector<Sample> samples;  // the first after the warm-up, the last at the end
  bool GdiConstant() const {
    for (const Sample& s : samples)
      if (!(s.gdi == samples.front().gdi)) return false;
    return !samples.empty();
  }
  // Growth of the heap from the first sample to the last, in bytes (negative when it shrank).
  long long HeapGrowth() const {
    return samples.empty() ? 0 : (long long)samples.back().heapBytes - (long long)samples.front().heapBytes;
  }
};

inline size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}


// The charge the device reports at a cycle: down from 100 to 1, a percent every 40 cycles, then
// up again on external power, and round again.
inline void SetPowerFor(uint64_t cycle) {
  const uint64_t step = (cycle / 40) % 198;
  if (step < 99) {
    simdev::SetPower(AC_LINE_OFFLINE, step > 90 ? BATTERY_FLAG_LOW : BATTERY_FLAG_HIGH, (BYTE)(100 - step));
  } else {
    simdev::SetPower(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, (BYTE)(1 + (step - 99)));
  }
}

// Runs `cycles` timer-and-paint cycles after `warmUp` more, sampling every `every` cycles;
// `report` sees each sample as it is taken.
inline Result Run(const std::string& exampleFolder, uint64_t cycles, uint64_t warmUp, uint64_t every,
                  const std::function<void(const Sample&)>& report) {
  Result result;
  namespace fs = std::filesystem;
  fs::create_directories(simdev::HostPath(u"\\Storage\\Zendrel"));
  fs::create_directories(simdev::HostPath(simdev::DocumentsFolder()));
  for (const char* name : {"background.bmp", "gauge.bmp", "gauge-selected.bmp", "power.bmp", "power-selected.bmp"}) {
    std::error_code ec;
    fs::copy_file(fs::path(exampleFolder) / name, simdev::HostPath(u"\\Storage\\Zendrel\\") + name,
                  fs::copy_options::overwrite_existing, ec);
    if (ec) {
      result.error = "cannot copy " + std::string(name) + " onto the device: " + ec.message();
      return result;
    }
  }
  simdev::XmlError xmlError;
  IXMLDOMNode* document = simdev::ParseXmlFile(exampleFolder + "/layout.xml", &xmlError);
  if (!document) {
    result.error = xmlError.ToString();
    return result;
  }
  IXMLDOMNode* layout = testkit::FindPluginNode(document);
  document->Release();
  HMODULE module = LoadLibraryW(TEXT("quorvane.dll"));
  typedef HRESULT(STDMETHODCALLTYPE * GetClassObjectFn)(REFCLSID, REFIID, void**);
  auto getClassObject = module ? reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(
                                     GetProcAddress(module, "DllGetClassObject")))
                               : nullptr;
  IClassFactory* factory = nullptr;
  IHostPlugin* plugin = nullptr;
  if (!layout || !getClassObject ||
      getClassObject(CLSID_PluginZen, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK ||
      factory->CreateInstance(nullptr, IID_IHostPlugin, reinterpret_cast<void**>(&plugin)) != S_OK) {
    result.error = "cannot create the plug-in through quorvane.dll's exports";
    if (factory) factory->Release();
    if (layout) layout->Release();
    if (module) FreeLibrary(module);
    return result;
  }
  factory->Release();
  testkit::QuietSite site;
  plugin->SetSite(&site);
  SetPowerFor(0);
  plugin->Initialize(1, layout, nullptr);
  layout->Release();

  HDC screen = simdev::CreateScreenDC(176, 220);
  HostEvent paint = {HOST_EVENT_PAINT, screen, FALSE, {0, 0, 176, 44}};
  HostEvent timer = {HOST_EVENT_TIMER, nullptr, FALSE, {0, 0, 0, 0}};
  for (uint64_t i = 0; i < warmUp + cycles; ++i) {
    SetPowerFor(i);
    plugin->OnEvent(&timer);
    paint.selected = (i / 1000) % 2;
    plugin->OnEvent(&paint);
    const uint64_t cycle = i + 1;
    if (cycle >= warmUp && (cycle - warmUp) % every == 0) {
      Sample s;
      s.cycle = cycle - warmUp;
      s.gdi = simdev::LiveGdiObjects();
      s.heapBytes = HeapInUse();
      result.samples.push_back(s);
      if (report) report(s);
    }
  }
  plugin->SetSite(nullptr);
  plugin->Release();
  simdev::DeleteScreenDC(screen);
  FreeLibrary(module);
  return result;
}

}  // namespace soak
