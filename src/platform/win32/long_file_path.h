// Paths longer than the desktop's file calls take as they are.
#pragma once

// A whole path the plug-in built, in the form the file calls take at any length, into `out` of
// `capacity` units; false when it does not fit. A drive path of MAX_PATH units or more gets the
// prefix that lifts the limit, \\?\ ; the device's paths have no such limit.
enum : unsigned { kLongFilePathPrefix = 4 };  // units the form may add
bool LongFilePath(LPCWSTR path, LPWSTR out, size_t capacity);
