// Settings from the layout node: the defaults Initialize writes, each element's and the node's
// attributes into their block fields, names compared exactly, numbers as _wtol reads them, and
// the image paths adapted to the system's persistent store.
#include "home_screen.h"

namespace conformance {
namespace {

using namespace contract;

class LayoutSettings : public HomeScreen {
 protected:
  std::vector<BYTE> BlockOf(const std::string& layout) {
    IPlugin* plugin = Configured(layout);
    if (!plugin) return {};
    std::vector<BYTE> block = Saved(plugin);
    plugin->Release();
    return block;
  }
};

int32_t At(const std::vector<BYTE>& block, unsigned offset) { return int32_t(contract::Get32(block, offset)); }

TEST_F(LayoutSettings, DefaultsOfAnEmptyNode) {
  const std::vector<BYTE> block = BlockOf("<plugin/>");
  ASSERT_EQ(block.size(), size_t(kBlockSize));
  struct Field {
    const char* name;
    unsigned offset;
    int32_t value;
  } fields[] = {
      {"m_showPercent", kShowPercent, 0},        {"m_percentX", kPercentX, 0},
      {"m_percentY", kPercentY, 0},              {"m_percentFontSize", kPercentFontSize, 10},
      {"m_percentFontWeight", kPercentFontWeight, 400}, {"m_showTime", kShowTime, 0},
      {"m_timeX", kTimeX, 0},                    {"m_timeY", kTimeY, 0},
      {"m_timeFontSize", kTimeFontSize, 10},     {"m_timeFontWeight", kTimeFontWeight, 400},
      {"m_elapsedSeconds", kElapsedSeconds, 0},  {"m_referencePercent", kReferencePercent, 49},
      {"m_acLineStatus", kAcLineStatus, 0},      {"m_pluginHandle", kPluginHandle, int32_t(kHandle)},
      {"m_refreshSeconds", kRefreshSeconds, 60000}, {"m_height", kHeight, 40},
      {"m_showSkin", kShowSkin, 0},              {"m_skinX", kSkinX, 0},
      {"m_skinY", kSkinY, 0},                    {"m_showState", kShowState, 0},
      {"m_stateX", kStateX, 0},                  {"m_stateY", kStateY, 0},
  };
  for (const Field& f : fields) EXPECT_EQ(At(block, f.offset), f.value) << f.name << " at " << f.offset;
  for (unsigned path : {kSkinSelectedPath, kSkinUnselectedPath, kStateSelectedPath, kStateUnselectedPath})
    EXPECT_EQ(TextAt(block, path, kPathUnits), "") << path;
  EXPECT_EQ(block[kDebug], 0);
}

TEST_F(LayoutSettings, EachAttributeLandsInItsField) {
  const std::vector<BYTE> block = BlockOf(
      "<plugin titre=\"Zendrel\" refresh=\"30\" height=\"52\" bgimage=\"\\Storage\\bg.bmp\" marge_left=\"3\""
      " marge_right=\"4\">"
      "<skin selected=\"\\Storage\\s.bmp\" unselected=\"\\Storage\\u.bmp\" x=\"5\" y=\"6\"/>"
      "<state selected=\"\\Storage\\ss.bmp\" unselected=\"\\Storage\\su.bmp\" x=\"7\" y=\"8\"/>"
      "<percent x=\"9\" y=\"10\" font-size=\"11\" font-weight=\"bold\"/>"
      "<time x=\"12\" y=\"13\" font-size=\"14\" font-weight=\"bold\" format=\"d h m\"/></plugin>");
  ASSERT_EQ(block.size(), size_t(kBlockSize));
  struct Field {
    unsigned offset;
    int32_t value;
  } fields[] = {
      {kShowPercent, 1}, {kPercentX, 9},   {kPercentY, 10},         {kPercentFontSize, 11}, {kPercentFontWeight, 700},
      {kShowTime, 1},    {kTimeX, 12},     {kTimeY, 13},            {kTimeFontSize, 14},    {kTimeFontWeight, 700},
      {kRefreshSeconds, 30}, {kHeight, 52}, {kShowSkin, 1},         {kSkinX, 5},            {kSkinY, 6},
      {kShowState, 1},   {kStateX, 7},     {kStateY, 8},            {kShowBackground, 1},   {kMarginLeft, 3},
      {kMarginRight, 4},
  };
  for (const Field& f : fields) EXPECT_EQ(At(block, f.offset), f.value) << "offset " << f.offset;
  struct Text {
    unsigned offset, units;
    const char* value;
  } texts[] = {
      {kFormat, kFormatUnits, "d h m"},
      {kSkinSelectedPath, kPathUnits, "\\Storage\\s.bmp"},
      {kSkinUnselectedPath, kPathUnits, "\\Storage\\u.bmp"},
      {kStateSelectedPath, kPathUnits, "\\Storage\\ss.bmp"},
      {kStateUnselectedPath, kPathUnits, "\\Storage\\su.bmp"},
      {kBackgroundPath, kPathUnits, "\\Storage\\bg.bmp"},
      {kBackgroundPathCopy, kPathCopyUnits, "\\Storage\\bg.bmp"},
  };
  for (const Text& t : texts) EXPECT_EQ(TextAt(block, t.offset, t.units), t.value) << "offset " << t.offset;
}

TEST_F(LayoutSettings, NamesNumbersAndWordsAsTheContractReadsThem) {
  struct Case {
    const char* what;
    const char* layout;
    unsigned offset;
    int32_t value;
  } cases[] = {
      {"an empty element sets no flag", "<plugin><skin/></plugin>", kShowSkin, 0},
      {"an unknown attribute sets the flag", "<plugin><percent colour=\"red\"/></plugin>", kShowPercent, 1},
      {"... and nothing else", "<plugin><percent colour=\"red\"/></plugin>", kPercentX, 0},
      {"'Skin' is not an element", "<plugin><Skin x=\"5\"/></plugin>", kShowSkin, 0},
      {"'X' is not an attribute", "<plugin><skin X=\"5\"/></plugin>", kSkinX, 0},
      {"'Font-Weight'", "<plugin><time Font-Weight=\"bold\"/></plugin>", kTimeFontWeight, 400},
      {"'Bold'", "<plugin><time font-weight=\"Bold\"/></plugin>", kTimeFontWeight, 400},
      {"'700'", "<plugin><time font-weight=\"700\"/></plugin>", kTimeFontWeight, 400},
      {"a later word keeps bold", "<plugin><time font-weight=\"bold\"/><time font-weight=\"thin\"/></plugin>",
       kTimeFontWeight, 700},
      {"'12px'", "<plugin><skin x=\"12px\"/></plugin>", kSkinX, 12},
      {"'-3'", "<plugin><skin x=\"-3\"/></plugin>", kSkinX, -3},
      {"' 7'", "<plugin><skin x=\" 7\"/></plugin>", kSkinX, 7},
      {"'abc'", "<plugin><skin x=\"abc\"/></plugin>", kSkinX, 0},
      {"''", "<plugin><skin x=\"5\" y=\"\"/></plugin>", kSkinY, 0},
      {"the last element wins", "<plugin><state x=\"1\"/><state x=\"2\"/></plugin>", kStateX, 2},
      {"refresh '0'", "<plugin refresh=\"0\"/>", kRefreshSeconds, 60000},
      {"refresh without digits", "<plugin refresh=\"soon\"/>", kRefreshSeconds, 60000},
      {"a negative refresh", "<plugin refresh=\"-5\"/>", kRefreshSeconds, -5},
      {"height 0", "<plugin height=\"0\"/>", kHeight, 0},
      {"a negative height", "<plugin height=\"-2\"/>", kHeight, -2},
      {"an empty bgimage", "<plugin bgimage=\"\"/>", kShowBackground, 1},
      {"margins", "<plugin marge_left=\"-1\" marge_right=\"200\"/>", kMarginRight, 200},
  };
  for (const Case& c : cases) EXPECT_EQ(At(BlockOf(c.layout), c.offset), c.value) << c.what;

  const std::vector<BYTE> debugOff = BlockOf("<plugin debug=\"52846421\"/>");
  EXPECT_EQ(debugOff[kDebug], 0) << "another value than the access code";
  const std::vector<BYTE> debugOn = BlockOf(std::string("<plugin debug=\"") + ZENDREL_DEBUG_ACCESS_CODE + "\"/>");
  EXPECT_EQ(debugOn[kDebug], 1);
  EXPECT_EQ(TextAt(BlockOf("<plugin format=\"jhm\"><time format=\"DHM\"/></plugin>"), kFormat, kFormatUnits), "jhm")
      << "the node's own format after the children";
}

// A second Initialize writes the defaults again, and keeps the fields it writes only when the
// node names them: the background, the margins and the format.
TEST_F(LayoutSettings, ASecondInitialize) {
  IPlugin* plugin = Configured(
      std::string("<plugin bgimage=\"\\Storage\\bg.bmp\" marge_left=\"3\" marge_right=\"4\" format=\"DHM\" height=\"9\""
                  " debug=\"") +
      ZENDREL_DEBUG_ACCESS_CODE + "\"><skin x=\"5\"/></plugin>");
  ASSERT_NE(plugin, nullptr);
  Initialize(plugin, "<plugin/>");
  const std::vector<BYTE> block = Saved(plugin);
  EXPECT_EQ(At(block, kShowBackground), 1);
  EXPECT_EQ(TextAt(block, kBackgroundPath, kPathUnits), "\\Storage\\bg.bmp");
  EXPECT_EQ(TextAt(block, kBackgroundPathCopy, kPathCopyUnits), "\\Storage\\bg.bmp");
  EXPECT_EQ(At(block, kMarginLeft), 3);
  EXPECT_EQ(At(block, kMarginRight), 4);
  EXPECT_EQ(TextAt(block, kFormat, kFormatUnits), "DHM");
  EXPECT_EQ(At(block, kHeight), 40);
  EXPECT_EQ(At(block, kShowSkin), 0);
  EXPECT_EQ(At(block, kSkinX), 0);
  EXPECT_EQ(block[kDebug], 0);
  EXPECT_EQ(plugin->Release(), 0u);
}

// Each of the six paths names the store of the running system: "\Storage" on major version 4,
// "\IPSM" on every other, rewritten only where the store's name is a whole first folder.
TEST_F(LayoutSettings, ThePersistentStoreFollowsTheSystemVersion) {
  struct Case {
    DWORD major;
    const char* written;
    const char* used;
  } cases[] = {
      {4, "\\IPSM\\Skins\\a.bmp", "\\Storage\\Skins\\a.bmp"},
      {4, "\\IPSM", "\\Storage"},
      {4, "\\IPSMX\\a.bmp", "\\IPSMX\\a.bmp"},
      {4, "\\ipsm\\a.bmp", "\\ipsm\\a.bmp"},
      {4, "\\Storage\\a.bmp", "\\Storage\\a.bmp"},
      {4, "\\Skins\\IPSM\\a.bmp", "\\Skins\\IPSM\\a.bmp"},
      {4, "", ""},
      {3, "\\Storage\\Skins\\a.bmp", "\\IPSM\\Skins\\a.bmp"},
      {5, "\\Storage\\Skins\\a.bmp", "\\IPSM\\Skins\\a.bmp"},
      {3, "\\Storage", "\\IPSM"},
      {3, "\\Storage Card\\a.bmp", "\\Storage Card\\a.bmp"},
      {5, "\\Storage Card\\a.bmp", "\\Storage Card\\a.bmp"},
      {3, "\\StorageX\\a.bmp", "\\StorageX\\a.bmp"},
      {3, "\\IPSM\\a.bmp", "\\IPSM\\a.bmp"},
      {5, "", ""},
  };
  for (const Case& c : cases) {
    testplatform::SetOsVersion(c.major, 0);
    const std::string p = c.written;
    const std::vector<BYTE> block =
        BlockOf("<plugin bgimage=\"" + p + "\"><skin selected=\"" + p + "\" unselected=\"" + p + "\"/><state selected=\"" +
                p + "\" unselected=\"" + p + "\"/></plugin>");
    for (unsigned field : {kSkinSelectedPath, kSkinUnselectedPath, kStateSelectedPath, kStateUnselectedPath,
                           kBackgroundPath, kBackgroundPathCopy})
      EXPECT_EQ(TextAt(block, field, kPathCopyUnits), c.used) << "'" << c.written << "' on " << c.major << ", field "
                                                             << field;
  }
}

// The plug-in reads its pictures where the version says: the background lies in \Storage only.
TEST_F(LayoutSettings, PicturesAreReadFromTheRewrittenPath) {
  WriteBmp("\\Storage\\Zendrel\\bg.bmp", 176, 52, testkit::Solid(kBlue));
  for (DWORD major : {4u, 3u}) {
    testplatform::SetOsVersion(major, 20);
    IPlugin* plugin = Configured("<plugin bgimage=\"\\IPSM\\Zendrel\\bg.bmp\"/>");
    ASSERT_NE(plugin, nullptr);
    Clear();
    Send(plugin, kPaint);
    EXPECT_EQ(Coarse(GetPixel(screen_.dc, 170, 48)) == kBlue, major == 4) << major;
    EXPECT_EQ(plugin->Release(), 0u);
  }
}

}  // namespace
}  // namespace conformance
