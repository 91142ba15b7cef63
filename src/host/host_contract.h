// The home screen's plug-in contract: the interface a plug-in implements, the environment the
// host offers and the event record. The same declarations serve the plug-in and every host.
#pragma once

#include "platform.h"

// The host's opaque plug-in handle: 32 bits on every build, passed back in environment calls.
typedef DWORD HPLUGIN;

// {7F0C58E9-4F30-47BB-9693-D778E999C433}
static const IID IID_IHostPlugin = {0x7F0C58E9, 0x4F30, 0x47BB, {0x96, 0x93, 0xD7, 0x78, 0xE9, 0x99, 0xC4, 0x33}};
// {FF328DC0-22F5-4AC1-A103-19B389C633FA}
static const IID IID_IHostEnvironment = {0xFF328DC0, 0x22F5, 0x4AC1, {0xA1, 0x03, 0x19, 0xB3, 0x89, 0xC6, 0x33, 0xFA}};

// {83BC7F9D-F059-4B5C-890B-268914CE0F3B}
static const IID IID_IBatteryEstimate = {0x83BC7F9D, 0xF059, 0x4B5C, {0x89, 0x0B, 0x26, 0x89, 0x14, 0xCE, 0x0F, 0x3B}};

enum HostEventKind : DWORD {
  HOST_EVENT_INFORMATION = 1,
  HOST_EVENT_PAINT = 2,
  HOST_EVENT_TIMER = 4,
};

struct HostEvent {
  DWORD kind;     // HostEventKind; other values are not acted on
  HDC hdc;        // paint: the device context to draw into
  BOOL selected;  // paint: nonzero while the plug-in is the selected item
  RECT rect;      // paint: the plug-in's area in hdc, also the clip of its texts
};

// IObjectWithSite's pair comes first, so a query for IObjectWithSite yields this interface.
struct IHostPlugin : public IObjectWithSite {
  // Arguments after the layout node are not read.
  virtual HRESULT STDMETHODCALLTYPE Initialize(HPLUGIN handle, IXMLDOMNode* layoutNode, IUnknown* reserved) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHeight(int* height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSelectability(BOOL* selectable) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnEvent(HostEvent* event) = 0;
};

struct IHostEnvironment : public IUnknown {
  // The plug-in relies on the host answering with a paint event.
  virtual HRESULT STDMETHODCALLTYPE InvalidatePlugin(HPLUGIN handle, BOOL erase) = 0;
  // The plug-in relies on one timer event once the period has passed.
  virtual HRESULT STDMETHODCALLTYPE SetPluginTimer(HPLUGIN handle, DWORD milliseconds) = 0;
};

// Answered by a plug-in whose layout switched the banded estimator on, so a host can ask for the
// estimate beyond what the time text shows; a plug-in on its learned rates refuses it.
struct IBatteryEstimate : public IUnknown {
  // Seconds the estimate gives for the next `levels` percent from the current charge (down on
  // battery, up on external power; fewer when the charge reaches empty or full first), as of the
  // last event. S_FALSE with 0 when there is no estimate yet.
  virtual HRESULT STDMETHODCALLTYPE GetLevelsSeconds(DWORD levels, LONG* seconds) = 0;
};
