// The home screen's side of the plug-in contract: loads quorvane.dll through its exports, creates
// the plug-in object, gives it this host as its site and sends it events. The host environment
// only records what the plug-in asks for; the caller's clock decides when to honour it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_contract.h"
#include "platform.h"

namespace zendrel {

class PluginModule {
 public:
  // Loads quorvane.dll from beside this program (or the device's \Windows); throws InputError.
  PluginModule();
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const;
  HRESULT RegisterServer() const;
  HRESULT UnregisterServer() const;

 private:
  HMODULE module_ = nullptr;
  HRESULT (*getClassObject_)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT (*registerServer_)() = nullptr;
  HRESULT (*unregisterServer_)() = nullptr;
};

class PluginHost : public IHostEnvironment {
 public:
  static constexpr HPLUGIN kHandle = 0x2003;

  explicit PluginHost(const PluginModule& module);
  ~PluginHost();

  // Creates the object through the class factory and gives it this host as its site.
  void Create();
  void Initialize(IXMLDOMNode* layoutNode);
  // The PersistBlock, through IPersistStream on a memory stream.
  std::vector<uint8_t> Save();
  void Load(const std::vector<uint8_t>& block);
  // Takes the site back and releases the object, as the home screen does when it shuts down.
  void Destroy();

  // The banded estimate for the next `levels` percent, asked through IBatteryEstimate: false
  // when the plug-in does not answer it (its layout keeps the learned rates) or has no estimate.
  bool LevelsSeconds(DWORD levels, int32_t* seconds);

  int Height();
  HRESULT Paint(HDC hdc, const RECT& rect, bool selected);
  HRESULT Timer();
  HRESULT Information();

  // What the plug-in asked for since the last TakeRequests.
  struct Requests {
    bool timerArmed = false;
    DWORD timerMilliseconds = 0;  // never below kTimerMinimumMilliseconds
    int invalidations = 0;
  };
  Requests TakeRequests();

  // Time spent inside the plug-in's OnEvent.
  std::chrono::nanoseconds EventTime() const { return eventTime_; }
  // Whether OnEvent and the device's calls inside it are timed (on until told otherwise): a long
  // replay that prints no profile saves the clock readings of every event.
  void SetTiming(bool on) { timed_ = on; }
  // Timers the plug-in armed shorter than the minimum, and the shortest of them.
  uint64_t RaisedTimers() const { return raisedTimers_; }
  DWORD ShortestRaisedTimer() const { return shortestRaised_; }

  // The shortest timer period the home screen arms (USER_TIMER_MINIMUM on Windows).
  static constexpr DWORD kTimerMinimumMilliseconds = 10;
  // The tallest plug-in the host makes room for; lint calls a taller height an error.
  static constexpr int kMaxPluginHeight = 1024;

  // IUnknown and IHostEnvironment: the host object lives on the caller's stack, so its count
  // only guards against a plug-in that releases more than it took.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE InvalidatePlugin(HPLUGIN handle, BOOL erase) override;
  HRESULT STDMETHODCALLTYPE SetPluginTimer(HPLUGIN handle, DWORD milliseconds) override;

 private:
  HRESULT Send(HostEvent* event);
  // The object's IPersistStream and an empty memory stream, both for the caller to release.
  void PersistAndStream(IPersistStream** persist, IStream** stream);

  const PluginModule& module_;
  IHostPlugin* plugin_ = nullptr;
  Requests requests_;
  int references_ = 0;
  std::chrono::nanoseconds eventTime_{0};
  bool timed_ = true;
  uint64_t raisedTimers_ = 0;
  DWORD shortestRaised_ = 0;
};

// Texts the plug-in drew with ExtTextOutW while capture is on, in drawing order.
struct DrawnText {
  int x = 0, y = 0;
  std::u16string text;
  int width = 0, height = 0;  // its extent in the font it was drawn with
  // The pixels of the DC under that extent just before the text was drawn (those inside the DC's
  // bitmap), when the capture was asked to keep them.
  std::vector<COLORREF> ground;
};
void CaptureTexts(bool on, bool keepGround = false);
const std::vector<DrawnText>& CapturedTexts();
void ClearCapturedTexts();

std::string HResultText(HRESULT hr);

}  // namespace zendrel
