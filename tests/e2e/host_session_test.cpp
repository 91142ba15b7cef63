// A whole home-screen session through the exports: create, give a site, configure from a layout
// text, paint, tick and ask for information, then save the block and restore it into a second
// object. Built for both platforms.
#include <cstdint>
#include <functional>

#include "formats/persist_block_format.h"
#include "formats/rate_file_format.h"
#include "module_host.h"
#include "support/bmp_file.h"
#include "support/memory_stream.h"
#include "support/tracking_fields.h"

namespace {

// A 24-bit BMP file at a device path.
void WriteBmp(const std::string& devicePath, int width, int height, const testkit::PixelFn& colour) {
  EXPECT_TRUE(testplatform::WriteDeviceFile(devicePath, testkit::BmpFile(width, height, colour))) << devicePath;
}

const char kLayout[] =
    "<plugin titre=\"Zendrel\" refresh=\"30\" height=\"52\" bgimage=\"\\Storage\\Zendrel\\bg.bmp\">\n"
    "  <skin selected=\"\\Storage\\Zendrel\\gauge_sel.bmp\" unselected=\"\\Storage\\Zendrel\\gauge.bmp\""
    " x=\"4\" y=\"6\"/>\n"
    "  <state selected=\"\\Storage\\Zendrel\\state.bmp\" unselected=\"\\Storage\\Zendrel\\state.bmp\""
    " x=\"60\" y=\"6\"/>\n"
    "  <percent x=\"90\" y=\"4\" font-size=\"14\" font-weight=\"bold\"/>\n"
    "  <time x=\"90\" y=\"24\" font-size=\"12\" format=\"JHM\"/>\n"
    "</plugin>\n";

const COLORREF kBlue = RGB(0, 0, 255), kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0);
const COLORREF kYellow = RGB(255, 255, 0), kCyan = RGB(0, 255, 255), kWhite = RGB(255, 255, 255);
const COLORREF kMagenta = RGB(255, 0, 255);
const HPLUGIN kHandle = 0x1234;
const int kWidth = 176, kHeight = 52;

// The screen is 16-bit: compare colours by their strong channels.
COLORREF Coarse(COLORREF c) {
  return RGB(GetRValue(c) & 0x80 ? 255 : 0, GetGValue(c) & 0x80 ? 255 : 0, GetBValue(c) & 0x80 ? 255 : 0);
}

class HostSession : public ModuleHost {
 protected:
  void SetUp() override {
    ModuleHost::SetUp();
    const std::string skin = "\\Storage\\Zendrel\\";
    WriteBmp(skin + "bg.bmp", kWidth, kHeight, [](int, int) { return kBlue; });
    // Gauges: the base half above the fill half; a magenta column shows transparency.
    WriteBmp(skin + "gauge.bmp", 40, 20, [](int x, int y) { return x == 39 ? kMagenta : y < 10 ? kRed : kGreen; });
    WriteBmp(skin + "gauge_sel.bmp", 40, 20, [](int x, int y) { return x == 39 ? kMagenta : y < 10 ? kRed : kYellow; });
    // The icon: the battery row above the external-power row.
    WriteBmp(skin + "state.bmp", 16, 32, [](int, int y) { return y < 16 ? kCyan : kWhite; });
    ASSERT_TRUE(testplatform::MakeScreen(kWidth, kHeight, &screen_));
  }
  void TearDown() override {
    testplatform::FreeScreen(&screen_);
    ModuleHost::TearDown();
  }

  // A configured object with the host's site.
  IHostPlugin* Configured(HostSite* site) {
    IHostPlugin* plugin = dll_.Create();
    if (!plugin) return nullptr;
    EXPECT_EQ(plugin->SetSite(site), S_OK);
    std::string error;
    IXMLDOMNode* layout = testplatform::DomFromXml(kLayout, &error);
    EXPECT_NE(layout, nullptr) << error;
    EXPECT_EQ(plugin->Initialize(kHandle, layout, nullptr), S_OK);
    if (layout) layout->Release();
    return plugin;
  }

  HRESULT Send(IHostPlugin* plugin, DWORD kind, BOOL selected = FALSE) {
    HostEvent event = {kind, screen_.dc, selected, {0, 0, kWidth, kHeight}};
    return plugin->OnEvent(&event);
  }

  COLORREF At(int x, int y) { return Coarse(GetPixel(screen_.dc, x, y)); }

  void Clear() {
    RECT all = {0, 0, kWidth, kHeight};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(screen_.dc, &all, black);
    DeleteObject(black);
  }

  static std::vector<BYTE> Saved(IHostPlugin* plugin) { return testkit::SaveToMemory(plugin); }

  static void LoadInto(IHostPlugin* plugin, const std::vector<BYTE>& bytes) {
    EXPECT_EQ(testkit::LoadFromMemory(plugin, bytes), S_OK);
  }

  testplatform::Screen screen_;
};

TEST_F(HostSession, PaintTimerAndInformationEvents) {
  HostSite site;
  IHostPlugin* plugin = Configured(&site);
  ASSERT_NE(plugin, nullptr);
  int height = 0;
  EXPECT_EQ(plugin->GetHeight(&height), S_OK);
  EXPECT_EQ(height, 52);

  const long before = testplatform::LiveGdiObjects();
  Clear();
  EXPECT_EQ(Send(plugin, HOST_EVENT_PAINT), S_OK);
  struct Probe {
    const char* what;
    int x, y;
    COLORREF colour;
  } unselected[] = {
      {"background", 170, 48, kBlue},
      {"gauge fill, left of 50 percent", 4 + 5, 6 + 2, kGreen},
      {"gauge base, right of 50 percent", 4 + 35, 6 + 2, kRed},
      {"gauge's transparent column", 4 + 39, 6 + 2, kBlue},
      {"battery row of the icon", 60 + 8, 6 + 8, kCyan},
  };
  for (const Probe& p : unselected) EXPECT_EQ(At(p.x, p.y), p.colour) << p.what;
  // Only the decoded background stays between paints: its own DC and bitmap.
  const long painted = testplatform::LiveGdiObjects();
  EXPECT_EQ(painted, before + 2);
  ASSERT_EQ(site.timers.size(), 1u);
  EXPECT_EQ(site.timers[0], std::make_pair(kHandle, static_cast<DWORD>(30 * 1000)));

  EXPECT_EQ(Send(plugin, HOST_EVENT_PAINT), S_OK);
  EXPECT_EQ(testplatform::LiveGdiObjects(), painted) << "a paint keeps nothing of its own";
  EXPECT_EQ(site.timers.size(), 1u) << "armed once until the timer fires";
  EXPECT_EQ(Send(plugin, HOST_EVENT_TIMER), S_OK);
  ASSERT_EQ(site.invalidations.size(), 1u);
  EXPECT_EQ(site.invalidations[0], std::make_pair(kHandle, static_cast<DWORD>(1)));

  Clear();
  EXPECT_EQ(Send(plugin, HOST_EVENT_PAINT, TRUE), S_OK);
  EXPECT_EQ(At(4 + 5, 6 + 2), kYellow) << "the selected gauge";
  EXPECT_EQ(site.timers.size(), 2u) << "armed again after the timer";

  testplatform::ClearMessageBoxes();
  EXPECT_EQ(Send(plugin, HOST_EVENT_INFORMATION), S_OK);
  const std::vector<testplatform::MessageBoxRecord> boxes = testplatform::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.find("Running : "), 0u) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("\n\n\nZendrel 0.2.8\n"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].caption, "");

  EXPECT_EQ(Send(plugin, 3), S_OK) << "a kind not acted on";
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(testplatform::LiveGdiObjects(), before) << "the background goes with the object";
  EXPECT_EQ(site.refs, 1u) << "the environment given back with the object";
  EXPECT_EQ(dll_.canUnloadNow(), S_OK);
}

void Put32(std::vector<BYTE>& block, size_t at, uint32_t v) { PutLittleEndian32(block.data() + at, v); }
uint32_t Get32(const std::vector<BYTE>& block, size_t at) { return GetLittleEndian32(block.data() + at); }

TEST_F(HostSession, SavedBlockRestoresEverySettingWhileTrackingStartsAfresh) {
  struct Case {
    const char* what;
    bool rateFile;
    int32_t charge, discharge;  // what the restored object holds afterwards
  } cases[] = {
      {"no rate file", false, 0, 0},
      {"rates in the file", true, 111, 222},
  };
  for (const Case& c : cases) {
    HostSite first;
    IHostPlugin* saved = Configured(&first);
    ASSERT_NE(saved, nullptr);
    Send(saved, HOST_EVENT_PAINT);
    Send(saved, HOST_EVENT_TIMER);
    std::vector<BYTE> block = Saved(saved);
    ASSERT_EQ(block.size(), static_cast<size_t>(kPersistBlockSize)) << c.what;
    EXPECT_EQ(Get32(block, kBlockElapsedSeconds), 30u) << c.what << ": one refresh counted";
    EXPECT_EQ(Get32(block, kBlockReferencePercent), 49u) << c.what << ": one below 50 percent on battery";
    saved->Release();
    // Stored rates and elapsed time that must not survive.
    Put32(block, kBlockChargeRate, 30);
    Put32(block, kBlockDischargeRate, 40);
    Put32(block, kBlockElapsedSeconds, 5000);

    const std::string rateFile = testplatform::DocumentsFolder() + "\\" + testplatform::Narrow(kRateFileName);
    testplatform::RemoveDeviceFile(rateFile);
    if (c.rateFile) {
      std::vector<BYTE> rates(kRateFileSize);
      Put32(rates, kRateFileChargeRate, static_cast<uint32_t>(c.charge));
      Put32(rates, kRateFileDischargeRate, static_cast<uint32_t>(c.discharge));
      ASSERT_TRUE(testplatform::WriteDeviceFile(rateFile, rates));
    }
    testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 30);

    HostSite second;
    IHostPlugin* restored = dll_.Create();
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->SetSite(&second), S_OK);
    LoadInto(restored, block);
    const std::vector<BYTE> again = Saved(restored);
    ASSERT_EQ(again.size(), static_cast<size_t>(kPersistBlockSize));
    EXPECT_EQ(static_cast<int32_t>(Get32(again, kBlockChargeRate)), c.charge) << c.what;
    EXPECT_EQ(static_cast<int32_t>(Get32(again, kBlockDischargeRate)), c.discharge) << c.what;
    EXPECT_EQ(Get32(again, kBlockElapsedSeconds), 0u) << c.what;
    EXPECT_EQ(Get32(again, kBlockReferencePercent), 29u) << c.what << ": from the fresh sample";
    for (size_t i = 0; i < again.size(); ++i) {
      if (IsTrackingByte(static_cast<unsigned>(i))) continue;
      ASSERT_EQ(again[i], block[i]) << c.what << ": byte " << i << " of the settings and paths";
    }

    // The restored object paints its background at once and arms its timer with the stored handle.
    Clear();
    EXPECT_EQ(Send(restored, HOST_EVENT_PAINT), S_OK);
    EXPECT_EQ(At(170, 48), kBlue) << c.what;
    ASSERT_EQ(second.timers.size(), 1u) << c.what;
    EXPECT_EQ(second.timers[0], std::make_pair(kHandle, static_cast<DWORD>(30 * 1000))) << c.what;
    EXPECT_EQ(restored->Release(), 0u);
    EXPECT_EQ(second.refs, 1u);
    testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 50);
  }
  EXPECT_EQ(dll_.canUnloadNow(), S_OK);
}

}  // namespace

namespace {

// The learned rates are read and written in the documents folder whatever its length, up to the
// longest whole path (MAX_PATH units with the terminator): desktop folders of 116 units, and later
// of 248, once lost them (a seeded 90/600 read back as 0/0).
TEST_F(HostSession, RatesAreKeptInADocumentsFolderOfTheLongestPath) {
  // On the desktop the folder is "D:" and this device path: 259 units in all.
  const std::string device = "\\Storage\\" + std::string(120, 'd') + "\\" + std::string(114, 'e') + "\\My Documents";
  const bool moved = testplatform::MoveDocumentsFolder(device);
  if (KNOWN_DIFFERENCE(Device, "the documents folder is the device profile's own: \\Storage\\My Documents or "
                               "\\IPSM\\My Documents"))
    EXPECT_FALSE(moved);
  else
    EXPECT_TRUE(moved);
  const std::string ratePath = testplatform::DocumentsFolder() + "\\" + testplatform::Narrow(kRateFileName);
  std::vector<BYTE> rates(kRateFileSize);
  Put32(rates, kRateFileChargeRate, 90);
  Put32(rates, kRateFileDischargeRate, 600);
  ASSERT_TRUE(testplatform::WriteDeviceFile(ratePath, rates));
  testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
  HostSite site;
  IHostPlugin* plugin = Configured(&site);
  ASSERT_NE(plugin, nullptr);
  const std::vector<BYTE> block = Saved(plugin);
  ASSERT_EQ(block.size(), static_cast<size_t>(kPersistBlockSize));
  EXPECT_EQ(Get32(block, kBlockChargeRate), 90u) << testplatform::DocumentsFolder();
  EXPECT_EQ(Get32(block, kBlockDischargeRate), 600u) << testplatform::DocumentsFolder();
  // 30 s counted, then two steps down: 30 s a step against 600, averaged to 315.
  EXPECT_EQ(Send(plugin, HOST_EVENT_TIMER), S_OK);
  testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 78);
  EXPECT_EQ(Send(plugin, HOST_EVENT_TIMER), S_OK);
  std::vector<uint8_t> stored;
  ASSERT_TRUE(testplatform::ReadDeviceFile(ratePath, &stored));
  ASSERT_EQ(stored.size(), static_cast<size_t>(kRateFileSize));
  EXPECT_EQ(Get32(stored, kRateFileChargeRate), 90u);
  EXPECT_EQ(Get32(stored, kRateFileDischargeRate), 315u);
  EXPECT_EQ(plugin->Release(), 0u);
  testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 50);
}

}  // namespace

namespace {

// The diagnostic line prints what the device's 32-bit memory fields would hold for the same
// amounts: a desktop's 64-bit figure above 4 GiB is clamped, not cut to its low 32 bits.
TEST_F(HostSession, DiagnosticLinePrintsClampedMemoryFigures) {
  const SIZE_T huge = sizeof(SIZE_T) > 4 ? SIZE_T(5ull << 30) : SIZE_T(0xFFFFFFFFu);
  testplatform::SetAvailableMemory(huge, 3000000000u, 33554432);
  testplatform::RemoveDeviceFile("\\Storage\\verifmem.TXT");
  HostSite site;
  IHostPlugin* plugin = dll_.Create();
  ASSERT_NE(plugin, nullptr);
  ASSERT_EQ(plugin->SetSite(&site), S_OK);
  std::string error;
  IXMLDOMNode* layout = testplatform::DomFromXml(
      std::string("<plugin refresh=\"30\" debug=\"") + ZENDREL_DEBUG_ACCESS_CODE + "\"/>", &error);
  ASSERT_NE(layout, nullptr) << error;
  ASSERT_EQ(plugin->Initialize(kHandle, layout, nullptr), S_OK);
  layout->Release();
  EXPECT_EQ(Send(plugin, HOST_EVENT_TIMER), S_OK);
  std::vector<uint8_t> log;
  ASSERT_TRUE(testplatform::ReadDeviceFile("\\Storage\\verifmem.TXT", &log));
  std::string line;
  for (size_t i = 0; i + 1 < log.size(); i += 2) line += char(log[i]);  // UTF-16LE of ASCII
  EXPECT_EQ(line, "0--1--1294967296-33554432\r\n");
  EXPECT_EQ(plugin->Release(), 0u);
}

}  // namespace

namespace {

// The text of a path field of the saved block (UTF-16LE, ending at its first zero unit).
std::string PathAt(const std::vector<BYTE>& block, size_t at) {
  testplatform::WString text;
  for (size_t i = at; i + 1 < block.size(); i += 2) {
    const WCHAR unit = WCHAR(block[i] | (block[i + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  return testplatform::Narrow(text);
}

// The plug-in asks the system's version at Initialize and names the persistent store as that
// system does, "\Storage" on major version 4 and "\IPSM" on every other, in its image paths: the
// background is then found, or not, where the version says.
TEST_F(HostSession, ImagePathsFollowTheSystemVersion) {
  struct Case {
    DWORD major, minor;
    const char* written;  // the store the layout names
    const char* used;     // the store the plug-in reads from
  } cases[] = {
      {4, 20, "\\IPSM", "\\Storage"}, {4, 21, "\\Storage", "\\Storage"}, {3, 0, "\\Storage", "\\IPSM"},
      {3, 0, "\\IPSM", "\\IPSM"},     {5, 2, "\\Storage", "\\IPSM"},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.major) + "." + std::to_string(c.minor) + " with " + c.written;
    testplatform::SetOsVersion(c.major, c.minor);
    HostSite site;
    IHostPlugin* plugin = dll_.Create();
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(plugin->SetSite(&site), S_OK);
    const std::string store = c.written;
    std::string error;
    IXMLDOMNode* layout = testplatform::DomFromXml("<plugin refresh=\"30\" height=\"52\" bgimage=\"" + store +
                                                       "\\Zendrel\\bg.bmp\"><skin selected=\"" + store +
                                                       "\\Zendrel\\gauge_sel.bmp\"/></plugin>",
                                                   &error);
    ASSERT_NE(layout, nullptr) << error;
    EXPECT_EQ(plugin->Initialize(kHandle, layout, nullptr), S_OK) << what;
    layout->Release();
    const std::vector<BYTE> block = Saved(plugin);
    ASSERT_EQ(block.size(), static_cast<size_t>(kPersistBlockSize)) << what;
    EXPECT_EQ(PathAt(block, kBlockBackgroundPath), std::string(c.used) + "\\Zendrel\\bg.bmp") << what;
    EXPECT_EQ(PathAt(block, kBlockSkinSelectedPath), std::string(c.used) + "\\Zendrel\\gauge_sel.bmp") << what;
    // The background lies in \Storage only (see SetUp).
    Clear();
    EXPECT_EQ(Send(plugin, HOST_EVENT_PAINT), S_OK) << what;
    EXPECT_EQ(At(170, 48) == kBlue, std::string(c.used) == "\\Storage") << what;
    EXPECT_EQ(plugin->Release(), 0u) << what;
  }
}

}  // namespace
