// Fault injection in the simulated device, as a countdown: the Nth call of the chosen kinds from
// now fails as the real call documents its failure, and with `persistent` every later one too (a
// device that has died, or storage that stays full). Calls of all the kinds in the mask are
// counted together. The plug-in never includes this header.
#pragma once

#include <cstdint>

#include "platform.h"

namespace simdev {

enum FaultKind : uint32_t {
  kFaultAllocation = 1u << 0,  // the device heap: nothrow operator new
  kFaultFileOpen = 1u << 1,    // CreateFileW
  kFaultFileRead = 1u << 2,    // ReadFile
  kFaultFileWrite = 1u << 3,   // WriteFile, SetEndOfFile
  kFaultFileName = 1u << 4,    // DeleteFileW, MoveFileW, CreateDirectoryW
  kFaultGdiObject = 1u << 5,   // DCs, bitmaps, fonts and brushes made
  kFaultDibSection = 1u << 6,  // CreateDIBSection
  kFaultDomCall = 1u << 7,     // every method of a DOM node, list or map
};
constexpr uint32_t kFaultFileChanges = kFaultFileOpen | kFaultFileWrite | kFaultFileName;
constexpr uint32_t kFaultAllKinds = 0xFF;

// Arms the countdown: the call numbered `nth` (0 is the next) among the kinds in `mask` fails.
CESIM_API void FailNthCall(uint32_t mask, uint64_t nth, bool persistent = false);
// Disarms it; counts start again from 0.
CESIM_API void ClearFaults();
// Calls of the armed kinds seen since FailNthCall, and how many of them were failed.
CESIM_API uint64_t FaultCallsSeen();
CESIM_API uint64_t FaultsInjected();

namespace detail {
// Called by each service at the start of a call of `kind`: true when this call is to fail.
CESIM_API bool InjectFault(FaultKind kind);
}  // namespace detail

}  // namespace simdev
