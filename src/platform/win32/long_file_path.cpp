#include "platform.h"

bool LongFilePath(LPCWSTR path, LPWSTR out, size_t capacity) {
  const bool drive = ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                     path[1] == L':' && path[2] == L'\\';
  // The prefix takes the path as written: the folder the shell reports is already whole, with
  // backslashes and no "." or ".." parts.
  const HRESULT hr = drive && wcslen(path) >= MAX_PATH ? StringCchPrintfW(out, capacity, L"\\\\?\\%s", path)
                                                       : StringCchCopyW(out, capacity, path);
  if (SUCCEEDED(hr)) return true;
  if (capacity != 0) out[0] = 0;
  return false;
}
