// Files on the device's object store, mapped onto a host folder that is the device root.
#pragma once

#include "../sim_types.h"

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

extern "C" CESIM_API HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                        LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                        DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
extern "C" CESIM_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                   LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
extern "C" CESIM_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                    LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
extern "C" CESIM_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                                          DWORD dwMoveMethod);
extern "C" CESIM_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
extern "C" CESIM_API BOOL SetEndOfFile(HANDLE hFile);
extern "C" CESIM_API BOOL CloseHandle(HANDLE hObject);
extern "C" CESIM_API BOOL DeleteFileW(LPCWSTR lpFileName);
// Renames a file or folder; as on CE, an existing destination is never replaced.
extern "C" CESIM_API BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
extern "C" CESIM_API BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
extern "C" CESIM_API DWORD GetFileAttributesW(LPCWSTR lpFileName);

// A whole path the plug-in built, in the form the file calls take at any length, into `out` of
// `capacity` units; false when it does not fit. The device's calls take every path the plug-in
// builds as it is.
enum : unsigned { kLongFilePathPrefix = 0 };  // units the form may add
inline bool LongFilePath(LPCWSTR path, LPWSTR out, size_t capacity) {
  for (size_t i = 0; i < capacity; ++i) {
    out[i] = path[i];
    if (path[i] == 0) return true;
  }
  if (capacity != 0) out[0] = 0;
  return false;
}

// Special folders. CSIDL_PERSONAL is the profile's documents folder ("\Storage\My Documents" on
// the 4.x devices, "\IPSM\My Documents" on the 3.0 ones). The buffer must hold MAX_PATH units.
#define CSIDL_PERSONAL 0x0005
extern "C" CESIM_API BOOL SHGetSpecialFolderPath(HWND hwndOwner, LPWSTR lpszPath, int nFolder, BOOL fCreate);
