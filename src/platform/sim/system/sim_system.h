// Power, memory and version status, the message box, debug output and system message texts.
#pragma once

#include "../sim_types.h"

#include "ce_power_record.h"

// Fills min(dwLen, 56) bytes of the record; answers the bytes filled.
extern "C" CESIM_API DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 pSystemPowerStatusEx2, DWORD dwLen,
                                                   BOOL fUpdate);

// The device's layout: eight DWORDs, 32 bytes.
typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORD dwTotalPhys;
  DWORD dwAvailPhys;
  DWORD dwTotalPageFile;
  DWORD dwAvailPageFile;
  DWORD dwTotalVirtual;
  DWORD dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;
static_assert(sizeof(MEMORYSTATUS) == 32, "the device's memory record is 32 bytes");
extern "C" CESIM_API void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *LPOSVERSIONINFOW;
typedef OSVERSIONINFOW OSVERSIONINFO;
#define VER_PLATFORM_WIN32_CE 3
// Fails with ERROR_INSUFFICIENT_BUFFER unless dwOSVersionInfoSize is the record's size.
extern "C" CESIM_API BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define IDOK 1
#define IDCANCEL 2
// Recorded for the host (text, caption, flags) and answered IDOK at once.
extern "C" CESIM_API int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

// Recorded for the host; echoed to stderr when the host asks for it.
extern "C" CESIM_API void OutputDebugStringW(LPCWSTR lpOutputString);

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer receives a LocalAlloc'd text (pass &pointer).
// Answers the units written without the terminator, 0 when the code has no text
// (GetLastError is then ERROR_MR_MID_NOT_FOUND).
#define ERROR_MR_MID_NOT_FOUND 317L
extern "C" CESIM_API DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                          LPWSTR lpBuffer, DWORD nSize, va_list* Arguments);
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
extern "C" CESIM_API HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
extern "C" CESIM_API HLOCAL LocalFree(HLOCAL hMem);

extern "C" CESIM_API DWORD GetTickCount();
