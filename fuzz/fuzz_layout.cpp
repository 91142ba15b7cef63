// Layout texts from outside: parsed by the device's DOM and read by the plug-in's Initialize.
// The state record must stay well-formed and every DOM object must be released.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "device_control.h"
#include "settings/layout_settings.h"
#include "state_invariants.h"

namespace {

void UseMajorVersion(DWORD major) {
  static DWORD current = 0;
  if (major == current) return;
  simdev::DeviceProfile profile = simdev::KnownProfiles().front();
  profile.osMajor = major;
  simdev::SetProfile(profile);
  current = major;
}

void InitializeOn(IXMLDOMNode* node) {
  PluginState state;
  if (InitializeFromLayout(state, 7, node) != S_OK) fuzzcheck::Fail("Initialize did not answer S_OK");
  fuzzcheck::CheckLayoutState(state);
}

// The home screen hands the plug-in its own "plugin" element of the home layout.
void InitializeOnPluginChildren(IXMLDOMNode* root) {
  IXMLDOMNodeList* children = nullptr;
  if (FAILED(root->get_childNodes(&children)) || !children) return;
  long count = 0;
  if (FAILED(children->get_length(&count))) count = 0;
  for (long i = 0; i < count; ++i) {
    IXMLDOMNode* child = nullptr;
    if (FAILED(children->get_item(i, &child)) || !child) continue;
    BSTR name = nullptr;
    if (SUCCEEDED(child->get_nodeName(&name)) && name && std::u16string(name) == u"plugin") InitializeOn(child);
    SysFreeString(name);
    child->Release();
  }
  children->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int liveBefore = [] {
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
    return simdev::LiveXmlObjects();
  }();
  // Both store roots are rewritten, each on its own system version; the length picks which.
  UseMajorVersion(size % 2 ? 3 : 4);

  IXMLDOMNode* root = simdev::ParseXmlText(std::string(reinterpret_cast<const char*>(data), size), nullptr);
  InitializeOn(root);
  if (root) {
    InitializeOnPluginChildren(root);
    if (root->Release() != 0) fuzzcheck::Fail("a reference to the layout was kept");
  }

  int liveAfter = simdev::LiveXmlObjects();
  if (liveAfter != liveBefore) {
    fprintf(stderr, "DOM objects left alive: %d -> %d\n", liveBefore, liveAfter);
    abort();
  }
  return 0;
}
