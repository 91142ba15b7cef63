// The figures that plug-in, host and tools share through one set of headers, held against the
// contract's own: a shared header that moves a field, renames a file or changes the class
// identifier fails here before any host reads a wrong byte.
#include <cstdio>
#include <cstring>

#include "contract.h"
#include "formats/layout_names.h"
#include "formats/persist_block_format.h"
#include "formats/plugin_class.h"
#include "formats/rate_file_format.h"
#include "support/test_platform.h"

namespace conformance {
namespace {

TEST(SharedFigures, TheBlockOffsetsAreTheContracts) {
  struct Field {
    const char* name;
    unsigned shared, stated;
  } fields[] = {
      {"block size", kPersistBlockSize, contract::kBlockSize},
      {"m_showPercent", kBlockShowPercent, contract::kShowPercent},
      {"m_percentX", kBlockPercentX, contract::kPercentX},
      {"m_percentY", kBlockPercentY, contract::kPercentY},
      {"m_percentFontSize", kBlockPercentFontSize, contract::kPercentFontSize},
      {"m_percentFontWeight", kBlockPercentFontWeight, contract::kPercentFontWeight},
      {"m_showTime", kBlockShowTime, contract::kShowTime},
      {"m_timeX", kBlockTimeX, contract::kTimeX},
      {"m_timeY", kBlockTimeY, contract::kTimeY},
      {"m_timeFontSize", kBlockTimeFontSize, contract::kTimeFontSize},
      {"m_timeFontWeight", kBlockTimeFontWeight, contract::kTimeFontWeight},
      {"m_chargeRate", kBlockChargeRate, contract::kChargeRate},
      {"m_dischargeRate", kBlockDischargeRate, contract::kDischargeRate},
      {"m_format", kBlockFormat, contract::kFormat},
      {"m_elapsedSeconds", kBlockElapsedSeconds, contract::kElapsedSeconds},
      {"m_referencePercent", kBlockReferencePercent, contract::kReferencePercent},
      {"m_acLineStatus", kBlockAcLineStatus, contract::kAcLineStatus},
      {"m_pluginHandle", kBlockPluginHandle, contract::kPluginHandle},
      {"m_refreshSeconds", kBlockRefreshSeconds, contract::kRefreshSeconds},
      {"m_height", kBlockHeight, contract::kHeight},
      {"m_showSkin", kBlockShowSkin, contract::kShowSkin},
      {"m_skinSelectedPath", kBlockSkinSelectedPath, contract::kSkinSelectedPath},
      {"m_skinUnselectedPath", kBlockSkinUnselectedPath, contract::kSkinUnselectedPath},
      {"m_skinX", kBlockSkinX, contract::kSkinX},
      {"m_skinY", kBlockSkinY, contract::kSkinY},
      {"m_showState", kBlockShowState, contract::kShowState},
      {"m_stateSelectedPath", kBlockStateSelectedPath, contract::kStateSelectedPath},
      {"m_stateUnselectedPath", kBlockStateUnselectedPath, contract::kStateUnselectedPath},
      {"m_stateX", kBlockStateX, contract::kStateX},
      {"m_stateY", kBlockStateY, contract::kStateY},
      {"m_showBackground", kBlockShowBackground, contract::kShowBackground},
      {"m_backgroundPath", kBlockBackgroundPath, contract::kBackgroundPath},
      {"m_backgroundPathCopy", kBlockBackgroundPathCopy, contract::kBackgroundPathCopy},
      {"m_marginLeft", kBlockMarginLeft, contract::kMarginLeft},
      {"m_marginRight", kBlockMarginRight, contract::kMarginRight},
      {"m_debug", kBlockDebug, contract::kDebug},
      {"path units", kPathCapacity, contract::kPathUnits},
      {"background copy units", kPathCopyCapacity, contract::kPathCopyUnits},
      {"format units", kFormatCapacity, contract::kFormatUnits},
  };
  for (const Field& f : fields) EXPECT_EQ(f.shared, f.stated) << f.name;
}

TEST(SharedFigures, TheRateFileAndTheClassAreTheContracts) {
  EXPECT_EQ(unsigned(kRateFileSize), contract::kRateFileSize);
  EXPECT_EQ(unsigned(kRateFileChargeRate), contract::kRateCharge);
  EXPECT_EQ(unsigned(kRateFileDischargeRate), contract::kRateDischarge);
  EXPECT_EQ(testplatform::Narrow(kRateFileName), contract::kRateFileName);
  EXPECT_TRUE(IsEqualGUID(CLSID_PluginZen, contract::kClassId));
  EXPECT_STREQ(ZEN_PLUGIN_CLSID_TEXT, contract::kClassIdText);
  EXPECT_EQ(testplatform::Narrow(kPluginClassKey), contract::kClassKey);
  EXPECT_EQ(testplatform::Narrow(kPluginServerKey), contract::kServerKey);
  // The text is the binary identifier spelt out.
  const GUID& g = contract::kClassId;
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  EXPECT_STREQ(text, contract::kClassIdText);
}

// Every name the layout table reads is one the contract lists, kept in the field the contract
// gives it; no name of the table lands in the three reserved bytes.
TEST(SharedFigures, TheLayoutNamesAreTheContracts) {
  struct Name {
    const char* element;  // "" for the node itself
    const char* name;
    unsigned field;       // where its value lands; 0xFFFFFFFF for none
  } contract_names[] = {
      {"skin", "selected", contract::kSkinSelectedPath},     {"skin", "unselected", contract::kSkinUnselectedPath},
      {"skin", "x", contract::kSkinX},                        {"skin", "y", contract::kSkinY},
      {"state", "selected", contract::kStateSelectedPath},   {"state", "unselected", contract::kStateUnselectedPath},
      {"state", "x", contract::kStateX},                      {"state", "y", contract::kStateY},
      {"percent", "x", contract::kPercentX},                  {"percent", "y", contract::kPercentY},
      {"percent", "font-size", contract::kPercentFontSize},  {"percent", "font-weight", contract::kPercentFontWeight},
      {"time", "x", contract::kTimeX},                        {"time", "y", contract::kTimeY},
      {"time", "font-size", contract::kTimeFontSize},        {"time", "font-weight", contract::kTimeFontWeight},
      {"time", "format", contract::kFormat},                  {"", "titre", 0xFFFFFFFFu},
      {"", "debug", contract::kDebug},                        {"", "refresh", contract::kRefreshSeconds},
      {"", "height", contract::kHeight},                      {"", "bgimage", contract::kBackgroundPath},
      {"", "marge_left", contract::kMarginLeft},              {"", "marge_right", contract::kMarginRight},
      {"", "format", contract::kFormat},
  };
  for (unsigned i = 0; i < kLayoutAttributeCount; ++i) {
    const LayoutAttributeName& a = kLayoutAttributes[i];
    const std::string element = a.element ? testplatform::Narrow(a.element) : "";
    const std::string name = testplatform::Narrow(a.name);
    EXPECT_FALSE(a.field >= contract::kReserved && a.field < contract::kBlockSize)
        << element << " " << name << " is kept in a reserved byte (" << a.field << ")";
    if (element.empty() && name == "estimator") continue;  // the opt-in extension, kept nowhere in the block
    bool listed = false;
    for (const Name& n : contract_names) {
      if (element != n.element || name != n.name) continue;
      listed = true;
      EXPECT_EQ(a.field == kNoBlockField ? 0xFFFFFFFFu : a.field, n.field) << element << " " << name;
    }
    EXPECT_TRUE(listed) << element << " " << name << " is not a name of the contract";
  }
  const char* elements[] = {"skin", "state", "percent", "time"};
  const unsigned shows[] = {contract::kShowSkin, contract::kShowState, contract::kShowPercent, contract::kShowTime};
  ASSERT_EQ(unsigned(kLayoutElementCount), 4u);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(testplatform::Narrow(kLayoutElements[i].name), elements[i]);
    EXPECT_EQ(kLayoutElements[i].showField, shows[i]) << elements[i];
  }
}

}  // namespace
}  // namespace conformance
