// preview and render on a full disk: the new picture is written beside the old one and moved over
// it only when whole, so the earlier picture stays, and the error names the system's reason. The disk
// is a 1 MiB tmpfs mounted in a mount namespace of the test's own (unshare), filled to the last byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "zendrel_process.h"

namespace fs = std::filesystem;

namespace {

TEST(FullDisk, PreviewAndRenderKeepTheEarlierPictureAndSayWhy) {
  const fs::path dir = e2e::Scratch("full-disk");
  const fs::path disk = dir / "disk", seen = dir / "seen";
  fs::create_directories(disk);
  fs::create_directories(seen);
  const std::string zendrel = e2e::Quote(std::string(ZEN_BINARY_DIR) + "/bin/zendrel");
  const std::string d = e2e::Quote(disk.string()), s = e2e::Quote(seen.string());
  // The second pictures are drawn larger than the first, so they cannot fit where the first were.
  const std::string script =
      "mount -t tmpfs -o size=1m tmpfs " + d + " || exit 77\n" +
      zendrel + " render -q --percent 100 --out " + d + "/cell.png || exit 3\n" +
      zendrel + " preview -q --scale 1 --out " + d + "/sheet.png || exit 3\n" +
      "cp " + d + "/cell.png " + d + "/sheet.png " + s + "/ || exit 3\n" +
      "dd if=/dev/zero of=" + d + "/fill bs=1k 2>/dev/null\n" +
      zendrel + " render -q --percent 10 --scale 8 --out " + d + "/cell.png 2>" + s + "/render.err; echo $? >" + s +
      "/render.status\n" + zendrel + " preview -q --scale 4 --out " + d + "/sheet.png 2>" + s +
      "/preview.err; echo $? >" + s + "/preview.status\n" + "cp " + d + "/cell.png " + s + "/cell.after.png; cp " + d +
      "/sheet.png " + s + "/sheet.after.png\n" + "ls -a " + d + " >" + s + "/listing\n";
  const int raw = std::system(("unshare -rm sh -c " + e2e::Quote(script)).c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (status == 77 || status == 1) GTEST_SKIP() << "no small file system can be mounted here (unshare -rm, mount)";
  ASSERT_EQ(0, status) << "the first pictures were not written";
  for (const char* picture : {"cell", "sheet"}) {
    SCOPED_TRACE(picture);
    const std::string command = std::string(picture) == "cell" ? "render" : "preview";
    EXPECT_EQ("1\n", e2e::ReadText(seen / (command + ".status")));
    const std::string err = e2e::ReadText(seen / (command + ".err"));
    EXPECT_NE(std::string::npos, err.find("No space left on device")) << err;
    EXPECT_NE(std::string::npos, err.find(std::string(picture) + ".png")) << err;
    const std::string before = e2e::ReadText(seen / (std::string(picture) + ".png"));
    ASSERT_GT(before.size(), 8u);
    const std::string after = e2e::ReadText(seen / (std::string(picture) + ".after.png"));
    EXPECT_TRUE(before == after) << "the earlier picture of " << before.size() << " bytes is now " << after.size();
  }
  EXPECT_EQ(std::string::npos, e2e::ReadText(seen / "listing").find("partial")) << e2e::ReadText(seen / "listing");
}

}  // namespace
