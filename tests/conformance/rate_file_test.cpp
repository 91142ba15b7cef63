// The rate file: two little-endian rates read at every start of tracking and written at every
// learning step, whatever another writer, a user or a lock did to the file in between.
#include "home_screen.h"

namespace conformance {
namespace {

using namespace contract;

class RateFile : public HomeScreen {
 protected:
  // An object on battery at 80 percent that has counted one refresh period of 600 seconds.
  IPlugin* Counting() {
    testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
    IPlugin* plugin = Configured("<plugin refresh=\"600\"><time format=\"JHM\"/></plugin>");
    if (plugin) Send(plugin, kTimer);
    return plugin;
  }
  // One learning step: the charge two below the start, 600 seconds over one step: 600 s/%.
  void Learn(IPlugin* plugin) {
    testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 78);
    Send(plugin, 0);
  }
  static std::vector<BYTE> Rates(int32_t charge, int32_t discharge) {
    std::vector<BYTE> bytes(kRateFileSize);
    Put32(bytes, kRateCharge, uint32_t(charge));
    Put32(bytes, kRateDischarge, uint32_t(discharge));
    return bytes;
  }
};

TEST_F(RateFile, ReadsTwoLittleEndianRates) {
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;  // empty with absent: no file
    bool absent;
    int32_t charge, discharge;
  } cases[] = {
      {"no file", {}, true, 0, 0},
      {"an empty file", {}, false, 0, 0},
      {"16 and 300", {0x10, 0, 0, 0, 0x2C, 0x01, 0, 0}, false, 16, 300},
      {"12 bytes: the first 8 count", {0x10, 0, 0, 0, 0x2C, 0x01, 0, 0, 9, 9, 9, 9}, false, 16, 300},
      {"4 bytes: the charge rate alone", {0x10, 0, 0, 0}, false, 16, 0},
      {"6 bytes: the discharge rate from its low bytes", {0x10, 0, 0, 0, 0x2C, 0x01}, false, 16, 300},
      {"negative rates", {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}, false, -1, -2},
  };
  for (const Case& c : cases) {
    testplatform::RemoveDeviceFile(RatePath());
    if (!c.absent) {
      ASSERT_TRUE(testplatform::WriteDeviceFile(RatePath(), c.bytes)) << c.what;
    }
    EXPECT_EQ(StartedWith(), std::make_pair(c.charge, c.discharge)) << c.what;
  }
}

// Every learning step writes the whole 8 bytes, so a file deleted or changed from outside holds
// the object's rates again after its next step, and the next object starts from them.
TEST_F(RateFile, EveryLearningStepRewritesTheFile) {
  IPlugin* plugin = Counting();
  ASSERT_NE(plugin, nullptr);
  Learn(plugin);
  EXPECT_EQ(StoredBytes(), Rates(0, 600)) << "the first step";

  testplatform::RemoveDeviceFile(RatePath());
  Send(plugin, 0);
  EXPECT_EQ(StoredBytes(), Rates(0, 600)) << "deleted from outside, written again at the next step";
  EXPECT_EQ(StartedWith(), std::make_pair(0, 600));

  ASSERT_TRUE(testplatform::WriteDeviceFile(RatePath(), Rates(0, 1234)));
  Send(plugin, 0);
  EXPECT_EQ(StoredBytes(), Rates(0, 600)) << "another writer's discharge rate replaced by the learned one";
  EXPECT_EQ(StartedWith(), std::make_pair(0, 600));

  ASSERT_TRUE(testplatform::WriteDeviceFile(RatePath(), std::vector<BYTE>(12, 0x07)));
  Send(plugin, 0);
  EXPECT_EQ(StoredBytes().size(), size_t(kRateFileSize)) << "a longer file is left at 8 bytes";
  EXPECT_EQ(plugin->Release(), 0u);
}

// A rate the object never learned is taken from the file as it is at the write: another object's
// charge rate stays, and a file reset to zeros by the user stays reset.
TEST_F(RateFile, ARateNeverLearnedIsTheFilesOwn) {
  IPlugin* plugin = Counting();
  ASSERT_NE(plugin, nullptr);
  ASSERT_TRUE(testplatform::WriteDeviceFile(RatePath(), Rates(555, 0)));
  Learn(plugin);
  EXPECT_EQ(StoredBytes(), Rates(555, 600)) << "another object's charge rate kept";

  ASSERT_TRUE(testplatform::WriteDeviceFile(RatePath(), Rates(0, 0)));
  Send(plugin, 0);
  EXPECT_EQ(StoredBytes(), Rates(0, 600)) << "the user's reset of the charge rate kept";
  EXPECT_EQ(HeldRates(plugin), std::make_pair(0, 600));
  EXPECT_EQ(plugin->Release(), 0u);

  // A charge rate learned by an object that is gone is not brought back by a later one.
  ASSERT_TRUE(testplatform::WriteDeviceFile(RatePath(), Rates(0, 0)));
  IPlugin* later = Counting();
  ASSERT_NE(later, nullptr);
  Learn(later);
  EXPECT_EQ(StoredBytes(), Rates(0, 600));
  EXPECT_EQ(later->Release(), 0u);
}

// Another opener holding the file with no sharing: a start reads no rates, a learning step that
// cannot read what the file holds for a rate it never learned leaves the file alone, and the
// step after the lock writes the rate learned meanwhile.
TEST_F(RateFile, ALockedFileIsLeftAloneAndWrittenAfterwards) {
  ASSERT_TRUE(testplatform::WriteDeviceFile(RatePath(), Rates(16, 300)));
  const testplatform::WString path = testplatform::Wide(RatePath());
  HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  IPlugin* plugin = Counting();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(HeldRates(plugin), std::make_pair(0, 0)) << "the start could not open the file";
  Learn(plugin);
  EXPECT_EQ(HeldRates(plugin), std::make_pair(0, 600));
  CloseHandle(lock);
  EXPECT_EQ(StoredBytes(), Rates(16, 300)) << "nothing written while locked";
  Send(plugin, 0);
  EXPECT_EQ(StoredBytes(), Rates(16, 600)) << "the next step: the file's charge rate, the learned discharge rate";
  EXPECT_EQ(plugin->Release(), 0u);
}

// A write interrupted after its new bytes were made whole left them beside the file: the next
// reader moves them into place rather than reading a missing or short file.
TEST_F(RateFile, AWholeSuccessorIsMovedIntoPlace) {
  const std::string pending = testplatform::DocumentsFolder() + "\\Zendrel.new";
  struct Case {
    const char* what;
    bool withFile;
    std::vector<BYTE> file;
  } cases[] = {
      {"no file", false, {}},
      {"an empty file", true, {}},
      {"a short file", true, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    testplatform::RemoveDeviceFile(RatePath());
    if (c.withFile) {
      ASSERT_TRUE(testplatform::WriteDeviceFile(RatePath(), c.file));
    }
    ASSERT_TRUE(testplatform::WriteDeviceFile(pending, Rates(16, 300)));
    EXPECT_EQ(StartedWith(), std::make_pair(16, 300)) << c.what;
    EXPECT_EQ(StoredBytes(), Rates(16, 300)) << c.what;
    std::vector<uint8_t> left;
    EXPECT_FALSE(testplatform::ReadDeviceFile(pending, &left)) << c.what << ": the successor is gone";
  }
}

// The rates are kept in a documents folder of any length up to the longest whole path (MAX_PATH
// units with the terminator): the file's own path at that limit, and the folder's.
TEST_F(RateFile, RatesAreKeptInADocumentsFolderOfTheLongestPath) {
  // Whole paths, "D:" included on the desktop, of 259 units and the terminator.
  const size_t drive = testplatform::Current() == testplatform::Platform::Win32 ? 2 : 0;
  const size_t fixed = 9 + 13;  // "\Storage\" and "\My Documents"
  struct Case {
    const char* what;
    size_t folderUnits;
    size_t named;  // the units after the folder that count to the limit
  } cases[] = {
      {"the file's path at the limit", 259 - drive - fixed - 12, 12},
      {"the folder's path at the limit", 259 - drive - fixed, 0},
  };
  for (const Case& c : cases) {
    const std::string folder = "\\Storage\\" + std::string(c.folderUnits, 'd') + "\\My Documents";
    const bool moved = testplatform::MoveDocumentsFolder(folder);
    if (KNOWN_DIFFERENCE(Device, "the documents folder is the device profile's own: \\Storage\\My Documents or "
                                 "\\IPSM\\My Documents"))
      EXPECT_FALSE(moved);
    else
      EXPECT_TRUE(moved);
    if (moved) {
      EXPECT_EQ(drive + testplatform::DocumentsFolder().size() + c.named, 259u) << c.what;
    }
    StoreRates(90, 700);
    EXPECT_EQ(StartedWith(), std::make_pair(90, 700)) << c.what;
    IPlugin* plugin = Counting();
    ASSERT_NE(plugin, nullptr);
    Learn(plugin);
    EXPECT_EQ(StoredBytes(), Rates(90, 650)) << c.what << ": written there too, (700 + 600) / 2";
    EXPECT_EQ(plugin->Release(), 0u);
  }
}

}  // namespace
}  // namespace conformance
