// Checks on a state record read from outside input; a broken one aborts the fuzz run.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "battery/plugin_state.h"

namespace fuzzcheck {

inline void Fail(const char* what) {
  fprintf(stderr, "state record broken: %s\n", what);
  abort();
}

template <unsigned N>
void Terminated(const WCHAR (&text)[N], const char* name) {
  for (unsigned i = 0; i < N; ++i)
    if (text[i] == 0) return;
  Fail(name);
}

// Every text the record keeps from outside ends within its array.
inline void CheckTexts(const PluginState& s) {
  Terminated(s.m_format, "m_format unterminated");
  Terminated(s.m_skinSelectedPath, "m_skinSelectedPath unterminated");
  Terminated(s.m_skinUnselectedPath, "m_skinUnselectedPath unterminated");
  Terminated(s.m_stateSelectedPath, "m_stateSelectedPath unterminated");
  Terminated(s.m_stateUnselectedPath, "m_stateUnselectedPath unterminated");
  Terminated(s.m_backgroundPath, "m_backgroundPath unterminated");
  Terminated(s.m_backgroundPathCopy, "m_backgroundPathCopy unterminated");
}

inline void Flag(LONG value, const char* name) {
  if (value != 0 && value != 1) Fail(name);
}

// What a layout can set: flags are 0 or 1 and the refresh period is never zero.
inline void CheckLayoutState(const PluginState& s) {
  CheckTexts(s);
  Terminated(s.m_scratch, "m_scratch unterminated");
  Flag(s.m_showPercent, "m_showPercent not 0 or 1");
  Flag(s.m_showTime, "m_showTime not 0 or 1");
  Flag(s.m_showSkin, "m_showSkin not 0 or 1");
  Flag(s.m_showState, "m_showState not 0 or 1");
  Flag(s.m_showBackground, "m_showBackground not 0 or 1");
  Flag(s.m_debug, "m_debug not 0 or 1");
  if (s.m_refreshSeconds == 0) Fail("m_refreshSeconds is zero");
}

}  // namespace fuzzcheck
