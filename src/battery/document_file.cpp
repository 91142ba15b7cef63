#include "battery/document_file.h"

namespace {

// The whole successor, closed, or nothing: a short one is removed.
bool WritePending(LPCWSTR pending, const BYTE* bytes, DWORD size) {
  HANDLE file = CreateFileW(pending, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole = WriteFile(file, bytes, size, &written, nullptr) && written == size;
  if (CloseHandle(file) && whole) return true;
  DeleteFileW(pending);
  return false;
}

}  // namespace

bool BuildDocumentsFilePath(LPCWSTR folder, LPCWSTR name, WCHAR path[kDocumentPathCapacity]) {
  path[0] = 0;
  if (folder == nullptr || folder[0] == 0) return false;
  if (FAILED(StringCchCopyW(path, kDocumentPathCapacity, folder)) ||
      FAILED(StringCchCatW(path, kDocumentPathCapacity, TEXT("\\"))) ||
      FAILED(StringCchCatW(path, kDocumentPathCapacity, name))) {
    path[0] = 0;
    return false;
  }
  return true;
}

// The lookup writes up to MAX_PATH units into a buffer of its own.
bool DocumentsFilePath(LPCWSTR name, WCHAR path[kDocumentPathCapacity]) {
  WCHAR folder[MAX_PATH];
  folder[0] = 0;
  if (!SHGetSpecialFolderPath(nullptr, folder, CSIDL_PERSONAL, FALSE)) {
    path[0] = 0;
    return false;
  }
  folder[MAX_PATH - 1] = 0;
  return BuildDocumentsFilePath(folder, name, path);
}

HANDLE OpenDocumentForReading(LPCWSTR path, LPCWSTR pending, DWORD disposition) {
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return file;
  MoveFileW(pending, path);
  return CreateFileW(path, GENERIC_READ, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool ReplaceDocument(LPCWSTR path, LPCWSTR pending, const BYTE* bytes, DWORD size) {
  if (!WritePending(pending, bytes, size)) return false;
  // The old file goes only once its successor is whole; if the move then fails, the next read
  // moves the successor in.
  if (!DeleteFileW(path) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    DeleteFileW(pending);
    return false;
  }
  return MoveFileW(pending, path) != FALSE;
}
