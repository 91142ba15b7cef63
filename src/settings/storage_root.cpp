// The persistent store's root in the six image paths, by the system's major version.
#include "settings/storage_root.h"

namespace {

// A path whose first folder is `from` (case included) gets `to` in its place. Only the whole
// folder counts: "\Storage Card" is the memory card, not the store. A result that does not fit
// the field it is written to is refused and the path stays as it was: a shortened path would name
// another file.
void Rewrite(WCHAR* field, size_t capacity, LPCWSTR from, size_t fromLength, LPCWSTR format) {
  if (wcsncmp(field, from, fromLength) != 0) return;
  if (field[fromLength] != 0 && field[fromLength] != TEXT('\\')) return;
  WCHAR rewritten[kPathCopyCapacity];
  if (capacity > kPathCopyCapacity) return;
  if (FAILED(StringCchPrintfW(rewritten, capacity, format, field + fromLength))) return;
  StringCchCopyW(field, capacity, rewritten);
}

}  // namespace

void RewriteStorageRoots(PluginState& s) {
  // A failed query leaves the record zeroed, so a system that cannot say is treated as not 4.
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  GetVersionExW(&version);

  struct Field {
    WCHAR* text;
    size_t capacity;
  };
  const Field fields[] = {
      {s.m_skinSelectedPath, kPathCapacity},      {s.m_skinUnselectedPath, kPathCapacity},
      {s.m_stateSelectedPath, kPathCapacity},     {s.m_stateUnselectedPath, kPathCapacity},
      {s.m_backgroundPath, kPathCapacity},        {s.m_backgroundPathCopy, kPathCopyCapacity},
  };
  for (const Field& field : fields) {
    if (version.dwMajorVersion == 4)
      Rewrite(field.text, field.capacity, TEXT("\\IPSM"), 5, TEXT("\\Storage%s"));
    else
      Rewrite(field.text, field.capacity, TEXT("\\Storage"), 8, TEXT("\\IPSM%s"));
  }
}
