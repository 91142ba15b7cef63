// The parts of the test-support interface that the platform's own API does the same way on both.
#include "support/test_platform.h"
#include "support/test_registry_key.h"

namespace testplatform {

bool MarkDifference(Platform where, const char* platformName, const char* reason) {
  if (where != Current()) return false;
  // KNOWN_DIFFERENCE(Win32, "no such flag") gives "Win32: no such flag".
  const std::string marker = std::string(platformName) + ": " + reason;
  ::testing::Test::RecordProperty("known_difference", marker);
  // A second marker in the same test replaces the recorded property, which has one value per name,
  // while each printed line stays.
  printf("[ KNOWN    ] %s\n", marker.c_str());
  return true;
}

const WCHAR kTestKeysParent[] = TEXT("Software\\Zendrel tests");

// Needs a running test: outside one, current_test_info() is null.
WString TestKeyPath() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return WString(kTestKeysParent) + TEXT("\\") + Wide(std::string(info->test_suite_name()) + "." + info->name());
}

// Opens the key when it exists and creates it otherwise, so it serves a fresh start and a
// reopening alike. The caller closes the key; on failure the test is marked failed.
HKEY OpenTestKey() {
  HKEY key = nullptr;
  const LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, TestKeyPath().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                      nullptr, &key, nullptr);
  EXPECT_EQ(result, ERROR_SUCCESS) << "the test's registry key";
  return key;
}

bool MakeScreen(int width, int height, Screen* screen) {
  struct {
    BITMAPINFOHEADER header;
    // BI_BITFIELDS has GDI read the three colour masks straight after the header.
    DWORD masks[3];
  } info = {};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  // A negative height puts the top row first in memory.
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 16;
  info.header.biCompression = BI_BITFIELDS;
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  void* bits = nullptr;
  screen->bitmap = CreateDIBSection(nullptr, (const BITMAPINFO*)&info, DIB_RGB_COLORS, &bits, nullptr, 0);
  screen->dc = CreateCompatibleDC(nullptr);
  if (screen->bitmap == nullptr || screen->dc == nullptr || bits == nullptr) {
    FreeScreen(screen);
    return false;
  }
  screen->displaced = SelectObject(screen->dc, screen->bitmap);
  // Rows are padded to four bytes: a width of 3 takes 8 bytes, so the next row starts 4 units on,
  // not 3.
  screen->bits = (const uint16_t*)bits;
  screen->width = width;
  screen->height = height;
  return true;
}

void FreeScreen(Screen* screen) {
  if (screen->dc != nullptr) {
    // A bitmap still selected into a DC cannot be deleted, so the displaced one goes back first.
    if (screen->displaced != nullptr) SelectObject(screen->dc, screen->displaced);
    DeleteDC(screen->dc);
  }
  if (screen->bitmap != nullptr) DeleteObject(screen->bitmap);
  *screen = Screen();
}

}  // namespace testplatform
