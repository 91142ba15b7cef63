#include "battery/document_file.h"

namespace {

// The whole bytes in the file, closed, or false (a file left short is the caller's to judge).
bool WriteWhole(LPCWSTR path, const BYTE* bytes, DWORD size) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole = WriteFile(file, bytes, size, &written, nullptr) && written == size;
  return CloseHandle(file) && whole;
}

enum Opened { kOpenedRead, kOpenedMissing, kOpenedFailed };

// Opens the file with share mode 0 and reads its first `size` bytes; `length` is its size.
Opened ReadExisting(LPCWSTR path, BYTE* bytes, DWORD size, DWORD* length) {
  for (DWORD i = 0; i < size; ++i) bytes[i] = 0;
  *length = 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? kOpenedMissing : kOpenedFailed;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  DWORD read = 0;
  const BOOL ok = ReadFile(file, bytes, size, &read, nullptr);
  CloseHandle(file);
  *length = high != 0 ? 0xFFFFFFFFu : low;
  const DWORD expected = *length < size ? *length : size;
  return ok && low != INVALID_FILE_SIZE && read == expected ? kOpenedRead : kOpenedFailed;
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
  WCHAR whole[kDocumentPathCapacity];
  return BuildDocumentsFilePath(folder, name, whole) && LongFilePath(whole, path, kDocumentPathCapacity);
}

DocumentRead ReadDocument(LPCWSTR path, LPCWSTR pending, BYTE* bytes, DWORD size, DWORD* length, bool createAbsent) {
  const Opened file = ReadExisting(path, bytes, size, length);
  if (file == kOpenedFailed) return kDocumentUnreadable;
  if (file == kOpenedRead && *length >= size) return kDocumentInFile;

  BYTE successor[kDocumentMaxSize];
  DWORD successorLength = 0;
  const Opened next = ReadExisting(pending, successor, size, &successorLength);
  if (next == kOpenedFailed) return kDocumentUnreadable;
  if (next == kOpenedRead && successorLength == size) {
    for (DWORD i = 0; i < size; ++i) bytes[i] = successor[i];
    *length = size;
    if (file == kOpenedRead) DeleteFileW(path);
    return MoveFileW(pending, path) ? kDocumentInFile : kDocumentInSuccessor;
  }
  // No whole successor: the file is what it is.
  if (file == kOpenedMissing && createAbsent) {
    HANDLE created = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE) CloseHandle(created);
  }
  return kDocumentInFile;
}

bool ReplaceDocument(LPCWSTR path, LPCWSTR pending, const BYTE* bytes, DWORD size, bool successorHolds) {
  if (successorHolds) {
    if (!WriteWhole(path, bytes, size)) return false;
    DeleteFileW(pending);
    return true;
  }
  if (!WriteWhole(pending, bytes, size)) {
    // A short successor is no successor; removed so it is not mistaken for one.
    DeleteFileW(pending);
    return false;
  }
  // The old file goes only once its successor is whole.
  const bool cleared = DeleteFileW(path) || GetLastError() == ERROR_FILE_NOT_FOUND;
  if (cleared && MoveFileW(pending, path)) return true;
  if (!WriteWhole(path, bytes, size)) return false;
  DeleteFileW(pending);
  return true;
}
