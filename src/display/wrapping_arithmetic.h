// Sums of layout numbers and device counts, which may lie anywhere in 32 bits: they wrap as the
// device's arithmetic does, done unsigned to keep C++ defined.
#pragma once

#include "platform.h"

inline LONG WrappingSum(LONG a, LONG b) { return (LONG)((DWORD)a + (DWORD)b); }
inline LONG WrappingDifference(LONG a, LONG b) { return (LONG)((DWORD)a - (DWORD)b); }
