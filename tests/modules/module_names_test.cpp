// A module's file name read into buffers of every size, as registration reads the plug-in's own:
// built for both platforms.
#include <algorithm>

#include "support/test_platform.h"

namespace {

TEST(ModuleNames, FileNameIntoShortBuffers) {
  testplatform::FreshDeviceRoot("modules");
  HMODULE module = LoadLibraryW(TEXT("quorvane.dll"));
  ASSERT_NE(module, nullptr);
  WCHAR whole[MAX_PATH + 1] = {0};
  const DWORD length = GetModuleFileNameW(module, whole, MAX_PATH + 1);
  ASSERT_GT(length, 12u);
  const testplatform::WString full(whole, length);
  EXPECT_EQ(testplatform::Narrow(full.substr(full.size() - 12)), "quorvane.dll");
  for (DWORD size : {DWORD(length + 1), length, DWORD(5)}) {
    std::vector<WCHAR> buffer(length + 8, WCHAR('#'));
    SetLastError(0);
    const DWORD n = GetModuleFileNameW(module, buffer.data(), size);
    if (size > length) {
      EXPECT_EQ(n, length);
      EXPECT_EQ(testplatform::WString(buffer.data()), full);
    } else {
      EXPECT_EQ(n, size) << "size " << size;
      EXPECT_EQ(testplatform::WString(buffer.data(), size), full.substr(0, size)) << "cut, with no terminator";
      EXPECT_EQ(buffer[size], WCHAR('#')) << "nothing written past the buffer";
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
  }
  FreeLibrary(module);
}

}  // namespace
