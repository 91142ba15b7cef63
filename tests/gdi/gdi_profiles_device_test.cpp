// The simulated device's profiles: each one's screen format carries through to the bitmaps made
// compatible with it. The device's own control API: the simulated device only.
#include "device_control.h"
#include "gdi_test_util.h"

TEST_F(GdiTest, ScreenFormatFollowsTheProfile) {
  const simdev::DeviceProfile saved = simdev::Profile();
  for (const simdev::DeviceProfile& p : simdev::KnownProfiles()) {
    simdev::SetProfile(p);
    HDC screen = simdev::CreateScreenDC(4, 4);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), p.bitsPerPixel) << p.name;
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), p.screenWidth) << p.name;
    HBITMAP bm = CreateCompatibleBitmap(screen, 2, 2);
    BITMAP info{};
    GetObjectW(bm, sizeof(info), &info);
    EXPECT_EQ(info.bmBitsPixel, p.bitsPerPixel) << p.name;
    // Magenta survives the screen's format and reads back the same.
    EXPECT_EQ(SetPixel(screen, 1, 1, RGB(255, 0, 255)), RGB(255, 0, 255)) << p.name;
    DeleteObject(bm);
    simdev::DeleteScreenDC(screen);
  }
  simdev::SetProfile(saved);
}
