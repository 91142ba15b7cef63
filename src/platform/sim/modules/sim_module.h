// Modules and their resources.
#pragma once

#include "../sim_types.h"

typedef INT_PTR(WINAPI* FARPROC)();

#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_RCDATA MAKEINTRESOURCEW(10)

// Loads a module by device path or file name; a name without a folder is looked up beside the
// process and in the device's \Windows folder.
extern "C" CESIM_API HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
extern "C" CESIM_API BOOL FreeLibrary(HMODULE hLibModule);
extern "C" CESIM_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Finds a loaded module by its file name, without regard to case; null names the process.
extern "C" CESIM_API HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
// The module's full path; a module loaded from outside the device root shows as \Windows\<name>,
// where the device keeps its ROM modules.
extern "C" CESIM_API DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

extern "C" CESIM_API HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
extern "C" CESIM_API DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
extern "C" CESIM_API HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
extern "C" CESIM_API LPVOID LockResource(HGLOBAL hResData);
