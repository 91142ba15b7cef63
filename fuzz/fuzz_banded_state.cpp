// The banded estimator's state file from outside, then the events a host sends. The input is the
// file's length (2 bytes) and bytes, the refresh period (4 bytes) and up to 12 events of 2 bytes
// (source and kind, percent). Whatever the file holds, the reader refuses what no learning step
// makes, so the estimate is never a negative time and its texts never show one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device_control.h"
#include "formats/banded_state_format.h"
#include "formats/rate_file_format.h"
#include "plugin/PluginZen.h"
#include "state_invariants.h"
#include "support/host_file.h"
#include "support/quiet_site.h"

namespace {

std::string DocumentsFile(const WCHAR* name) { return simdev::HostPath(simdev::DocumentsFolder() + u"\\" + name); }

void CheckEstimate(PluginZen* object) {
  const PluginState& s = object->State();
  if (s.m_remainingSeconds < 0) fuzzcheck::Fail("a negative estimate");
  if (s.m_timeText[0] == '-' && s.m_timeText[1] != '-') fuzzcheck::Fail("a negative time drawn");
  LONG seconds = 0;
  for (DWORD levels : {1u, 10u, 0xFFFFFFFFu}) {
    if (object->GetLevelsSeconds(levels, &seconds) == S_OK && seconds < 0) fuzzcheck::Fail("negative levels seconds");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HDC screen = simdev::CreateScreenDC(176, 220);
  static testkit::QuietSite site;
  if (size < 2) return 0;
  size_t length = data[0] | (data[1] << 8);
  size_t at = 2;
  if (length > size - at) length = size - at;
  std::filesystem::create_directories(simdev::HostPath(simdev::DocumentsFolder()));
  testkit::WriteHostFile(DocumentsFile(kBandedStateFileName), data + at, length);
  std::remove(DocumentsFile(kBandedStatePendingFileName).c_str());
  std::remove(DocumentsFile(kRateFileName).c_str());
  at += length;
  LONG refresh = 600;
  if (size >= at + 4) {
    refresh = (LONG)((DWORD)data[at] | ((DWORD)data[at + 1] << 8) | ((DWORD)data[at + 2] << 16) |
                     ((DWORD)data[at + 3] << 24));
    at += 4;
  }

  PluginZen* object = new PluginZen();
  object->SetSite(&site);
  simdev::XmlError error;
  IXMLDOMNode* node = simdev::ParseXmlText("<plugin estimator=\"banded\" refresh=\"" + std::to_string(refresh) +
                                               "\" format=\"JHM\"><percent x=\"1\"/><time x=\"40\"/></plugin>",
                                           &error);
  if (!node) abort();
  object->Initialize(7, node, nullptr);
  node->Release();
  CheckEstimate(object);

  const RECT rect = {0, 0, 176, 44};
  for (int events = 0; at + 2 <= size && events < 12; ++events, at += 2) {
    const BYTE ac = data[at] & 1 ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
    const unsigned kind = (data[at] >> 1) % 3;
    simdev::SetPower(ac, BATTERY_FLAG_CHARGING, data[at + 1]);
    HostEvent event = {kind == 0 ? HOST_EVENT_PAINT : kind == 1 ? HOST_EVENT_TIMER : HOST_EVENT_INFORMATION, screen,
                       FALSE, rect};
    object->OnEvent(&event);
    CheckEstimate(object);
  }
  object->SetSite(nullptr);
  object->Release();
  simdev::ClearMessageBoxes();
  return 0;
}
