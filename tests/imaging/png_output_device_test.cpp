// The simulated device's PNG output (for hosts and tests) read back by its decoder.
#include "device_control.h"
#include "picture_request.h"

namespace {

using Pictures = PictureTest;

}  // namespace

TEST_F(Pictures, SavedPngDecodesToTheSamePixels) {
  HDC screen = simdev::CreateScreenDC(3, 2);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) SetPixel(screen, x, y, kGrid[y][x]);
  std::string file = simdev::Root() + "/saved.png";
  std::string error;
  ASSERT_TRUE(simdev::SavePng(screen, file, &error)) << error;
  Decoded d = Decode(testkit::ReadHostBytes(file), 24);
  ASSERT_EQ(d.hr, S_OK);
  ExpectPixels(d.bitmap, {{kGrid[0][0], kGrid[0][1], kGrid[0][2]}, {kGrid[1][0], kGrid[1][1], kGrid[1][2]}}, 0,
               "saved PNG");
  EXPECT_TRUE(simdev::SaveBitmapPng(d.bitmap, file, &error)) << error;
  EXPECT_FALSE(simdev::SaveBitmapPng(d.bitmap, simdev::Root() + "/no/such/folder/x.png", &error));
  EXPECT_FALSE(error.empty()) << "a failed save says why";
  DeleteObject(d.bitmap);
  simdev::DeleteScreenDC(screen);
}
