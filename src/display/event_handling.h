// OnEvent: the opening every host event runs (diagnostic line, status refresh, texts), then the
// event's kind: information box, paint with the arming of the refresh timer, or the timer step.
#pragma once

#include "battery/plugin_state.h"
#include "image/ImageSurface.h"

// Always S_OK. site may be null: the timer is then neither armed nor asked to repaint, while
// m_timerArmed and m_elapsedSeconds move as they would with a host.
HRESULT HandleEvent(PluginState& s, IHostEnvironment* site, ImageSurface& background, HostEvent* event);
// Appends a text (without its terminator) to the diagnostic memory log, UTF-16LE without a
// byte-order mark; a log that cannot be opened loses the line.
void AppendMemoryLog(LPCWSTR text);
// A memory amount as the device's 32-bit status field holds it (a larger amount reads as the
// largest the field holds), in the signed form the log prints. The desktop's 64-bit fields are
// otherwise cut to their low 32 bits.
LONG DeviceMemoryFigure(SIZE_T amount);
// Builds the information text in m_infoText and shows it in a message box.
void ShowInformation(PluginState& s);
