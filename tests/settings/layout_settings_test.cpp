// Initialize from layout texts parsed by the device's real DOM: the tables of names, values and
// numbers, the order of the walk, the refusal of values that do not fit, the storage-root rewrite.
#include <gtest/gtest.h>

#include <string>

#include "device_control.h"
#include "settings/layout_settings.h"

namespace {

// The u16string stops at the first zero unit, so s must be terminated and must not be null.
std::string Utf8(const WCHAR* s) { return simdev::ToUtf8(std::u16string(s)); }

// Pins what Initialize reads from the simulated device: major version 4, and a battery at 80
// percent with no external power. The expected values in the tests build on these settings, and
// each test is also checked for DOM objects it leaves behind.
class LayoutSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMajor(4);
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
    // A baseline, not an assumed zero: objects that were alive before the test are not counted
    // against it.
    m_live = simdev::LiveXmlObjects();
  }
  void TearDown() override {
    // The profile belongs to the simulator, not to the fixture, so a major version of 3 or 5 set
    // by the rewrite test would otherwise stay in force after it.
    SetMajor(4);
    EXPECT_EQ(simdev::LiveXmlObjects(), m_live) << "DOM objects left alive";
  }
  // Starts from the first known profile on each call and changes just the major version, so
  // successive calls do not build on one another.
  static void SetMajor(DWORD major) {
    simdev::DeviceProfile profile = simdev::KnownProfiles().front();
    profile.osMajor = major;
    simdev::SetProfile(profile);
  }
  // Runs Initialize on the state with the layout's root element.
  static void Initialize(PluginState& s, const std::string& layout) {
    // Takes the state by reference, so that a test can run it twice on one state and see what a
    // second Initialize resets. The 7 passed on is the plugin handle that the second-run test
    // looks for. An ASSERT that fails here leaves this helper alone: the calling test goes on with
    // a state that was not initialized.
    simdev::XmlError error;
    IXMLDOMNode* root = simdev::ParseXmlText(layout, &error);
    ASSERT_NE(root, nullptr) << error.ToString();
    EXPECT_EQ(InitializeFromLayout(s, 7, root), S_OK);
    // Release answers the count that remains. Zero means that the helper held the last reference,
    // so Initialize has given back whatever it took on the root.
    EXPECT_EQ(root->Release(), 0u) << "Initialize keeps no reference to the node";
  }
  int m_live = 0;
};

// The pointer to member lets one loop check a different LONG field in each row. The field's name
// is stored beside it because the pointer cannot be printed.
struct NumberCase {
  const char* layout;
  LONG PluginState::*field;
  const char* fieldName;
  LONG expected;
};

// Every row starts from a fresh state, so an expected value is either a default (such as 400,
// 60000, 40 or 10) or comes from the row's own layout. Where a layout stands in two rows, each row
// looks at another field that the same walk has set.
TEST_F(LayoutSettings, NumbersFlagsAndWeightsFollowTheExactNames) {
  // Some rows show how a zero is treated. A refresh of "0" or "abc" reads as 0 and gives the
  // default of 60000, yet "-5" stays -5, so the fallback is for zero and not for negatives. A
  // height of "0" stays 0, although a missing height gives 40. An x of "abc" also reads as 0 and
  // overwrites the 1 set before it, unlike an unknown font-weight, which leaves the earlier 700 in
  // place.
  const NumberCase cases[] = {
      // Show flags come from any attribute of the element, and only from an attribute.
      {"<p><skin/></p>", &PluginState::m_showSkin, "m_showSkin", 0},
      {"<p><percent colour=\"red\"/></p>", &PluginState::m_showPercent, "m_showPercent", 1},
      {"<p><percent colour=\"red\"/></p>", &PluginState::m_percentX, "m_percentX", 0},
      {"<p><state X=\"5\"/></p>", &PluginState::m_showState, "m_showState", 1},
      {"<p><time bogus=\"\"/></p>", &PluginState::m_showTime, "m_showTime", 1},
      {"<p><gauge x=\"5\"/></p>", &PluginState::m_showSkin, "m_showSkin", 0},
      {"<p x=\"5\"/>", &PluginState::m_skinX, "m_skinX", 0},
      // Names in another case are ignored.
      {"<p><Skin x=\"5\"/></p>", &PluginState::m_showSkin, "m_showSkin", 0},
      {"<p><Skin x=\"5\"/></p>", &PluginState::m_skinX, "m_skinX", 0},
      {"<p><skin X=\"5\"/></p>", &PluginState::m_skinX, "m_skinX", 0},
      {"<p><percent Font-Weight=\"bold\"/></p>", &PluginState::m_percentFontWeight, "m_percentFontWeight", 400},
      {"<p Refresh=\"5\"/>", &PluginState::m_refreshSeconds, "m_refreshSeconds", 60000},
      // Only the word "bold" sets the weight; other values leave what an earlier one set.
      {"<p><percent font-weight=\"bold\"/></p>", &PluginState::m_percentFontWeight, "m_percentFontWeight", 700},
      {"<p><percent font-weight=\"Bold\"/></p>", &PluginState::m_percentFontWeight, "m_percentFontWeight", 400},
      {"<p><time font-weight=\"700\"/></p>", &PluginState::m_timeFontWeight, "m_timeFontWeight", 400},
      {"<p><time font-weight=\"bold\"/><time font-weight=\"700\"/></p>", &PluginState::m_timeFontWeight,
       "m_timeFontWeight", 700},
      // Each element reads its own names into its own fields.
      {"<p><skin x=\"1\" y=\"2\"/></p>", &PluginState::m_skinY, "m_skinY", 2},
      {"<p><state x=\"3\" y=\"4\"/></p>", &PluginState::m_stateX, "m_stateX", 3},
      {"<p><state x=\"3\" y=\"4\"/></p>", &PluginState::m_stateY, "m_stateY", 4},
      {"<p><percent x=\"5\" y=\"6\" font-size=\"14\"/></p>", &PluginState::m_percentY, "m_percentY", 6},
      {"<p><percent x=\"5\" y=\"6\" font-size=\"14\"/></p>", &PluginState::m_percentFontSize, "m_percentFontSize", 14},
      {"<p><time x=\"7\" y=\"8\" font-size=\"9\"/></p>", &PluginState::m_timeX, "m_timeX", 7},
      {"<p><time x=\"7\" y=\"8\" font-size=\"9\"/></p>", &PluginState::m_timeFontSize, "m_timeFontSize", 9},
      {"<p><skin font-size=\"20\"/></p>", &PluginState::m_percentFontSize, "m_percentFontSize", 10},
      // The last one read wins; an element read later changes only what it names.
      {"<p><skin x=\"1\"/><skin x=\"2\"/></p>", &PluginState::m_skinX, "m_skinX", 2},
      {"<p><time x=\"4\"/><time y=\"1\"/></p>", &PluginState::m_timeX, "m_timeX", 4},
      // Numbers as _wtol reads them.
      {"<p><skin x=\"12px\"/></p>", &PluginState::m_skinX, "m_skinX", 12},
      {"<p><skin x=\"-3\"/></p>", &PluginState::m_skinX, "m_skinX", -3},
      {"<p><skin x=\" +8\"/></p>", &PluginState::m_skinX, "m_skinX", 8},
      {"<p><skin x=\"1\"/><skin x=\"abc\"/></p>", &PluginState::m_skinX, "m_skinX", 0},
      {"<p><skin x=\"1\"/><skin x=\"\"/></p>", &PluginState::m_skinX, "m_skinX", 0},
      // The node's own numbers.
      {"<p/>", &PluginState::m_refreshSeconds, "m_refreshSeconds", 60000},
      {"<p refresh=\"120\"/>", &PluginState::m_refreshSeconds, "m_refreshSeconds", 120},
      {"<p refresh=\"0\"/>", &PluginState::m_refreshSeconds, "m_refreshSeconds", 60000},
      {"<p refresh=\"abc\"/>", &PluginState::m_refreshSeconds, "m_refreshSeconds", 60000},
      {"<p refresh=\"-5\"/>", &PluginState::m_refreshSeconds, "m_refreshSeconds", -5},
      {"<p/>", &PluginState::m_height, "m_height", 40},
      {"<p height=\"0\"/>", &PluginState::m_height, "m_height", 0},
      {"<p height=\"-4\"/>", &PluginState::m_height, "m_height", -4},
      {"<p marge_left=\"3\" marge_right=\"-2\"/>", &PluginState::m_marginLeft, "m_marginLeft", 3},
      {"<p marge_left=\"3\" marge_right=\"-2\"/>", &PluginState::m_marginRight, "m_marginRight", -2},
  };
  for (const NumberCase& c : cases) {
    // Must stay inside the loop: some fields survive a second Initialize, so a shared state would
    // carry values from one row into the next.
    PluginState s;
    Initialize(s, c.layout);
    // The member access in c.field binds tighter than .*, so this reads the field of s that the
    // row names. EXPECT keeps the loop going, and one run reports all the rows that differ.
    EXPECT_EQ(s.*c.field, c.expected) << c.layout << " gave " << c.fieldName << " = " << s.*c.field;
  }
}

// Uses a function, not a pointer to member as NumberCase does, because the text fields differ in
// length and a pointer to an array member has the length in its type.
struct TextCase {
  const char* layout;
  const WCHAR* (*field)(const PluginState&);
  const char* fieldName;
  const char16_t* expected;
};

// This accessor and the six below give the address of the text inside the state, so the state must
// outlive the use of the result.
const WCHAR* Format(const PluginState& s) { return s.m_format; }
const WCHAR* SkinSelected(const PluginState& s) { return s.m_skinSelectedPath; }
const WCHAR* SkinUnselected(const PluginState& s) { return s.m_skinUnselectedPath; }
const WCHAR* StateSelected(const PluginState& s) { return s.m_stateSelectedPath; }
const WCHAR* StateUnselected(const PluginState& s) { return s.m_stateUnselectedPath; }
const WCHAR* Background(const PluginState& s) { return s.m_backgroundPath; }
const WCHAR* BackgroundCopy(const PluginState& s) { return s.m_backgroundPathCopy; }

// The format rows depend on one another's meaning. "JHM" is what a fresh state holds; a time
// element replaces it, a percent element does not, and the node's own attribute has the last word,
// so "DHM" beats the child's "jhm" even though it stands earlier in the text. The last two rows
// mark the limit of the field: nine units fit, ten do not.
TEST_F(LayoutSettings, TextsAndTheNodesFormatAfterTheChildren) {
  const TextCase cases[] = {
      {"<p><time format=\"jhm\"/></p>", Format, "m_format", u"jhm"},
      // The node's own attributes are read after all children, wherever they stand.
      {"<p format=\"DHM\"><time format=\"jhm\"/></p>", Format, "m_format", u"DHM"},
      {"<p><percent format=\"jhm\"/></p>", Format, "m_format", u"JHM"},
      {"<p><skin selected=\"\\Storage\\s.bmp\" unselected=\"\\Storage\\u.bmp\"/></p>", SkinSelected,
       "m_skinSelectedPath", u"\\Storage\\s.bmp"},
      {"<p><skin selected=\"\\Storage\\s.bmp\" unselected=\"\\Storage\\u.bmp\"/></p>", SkinUnselected,
       "m_skinUnselectedPath", u"\\Storage\\u.bmp"},
      {"<p><state selected=\"a.bmp\" unselected=\"b.bmp\"/></p>", StateSelected, "m_stateSelectedPath", u"a.bmp"},
      {"<p><state selected=\"a.bmp\" unselected=\"b.bmp\"/></p>", StateUnselected, "m_stateUnselectedPath",
       u"b.bmp"},
      {"<p><skin selected=\"a.bmp\"/></p>", StateSelected, "m_stateSelectedPath", u""},
      {"<p bgimage=\"\\Storage\\bg.bmp\"/>", Background, "m_backgroundPath", u"\\Storage\\bg.bmp"},
      {"<p bgimage=\"\\Storage\\bg.bmp\"/>", BackgroundCopy, "m_backgroundPathCopy", u"\\Storage\\bg.bmp"},
      // A value that does not fit its field is refused; the field keeps what it had.
      {"<p format=\"123456789\"/>", Format, "m_format", u"123456789"},
      {"<p format=\"1234567890\"/>", Format, "m_format", u"JHM"},
  };
  for (const TextCase& c : cases) {
    PluginState s;
    Initialize(s, c.layout);
    // Both sides become strings so that the contents are compared; comparing the pointers would
    // compare addresses.
    EXPECT_EQ(std::u16string(c.field(s)), std::u16string(c.expected))
        << c.layout << " gave " << c.fieldName << " = " << Utf8(c.field(s));
  }
}

// Three runs on one state. The second shows what is left when a value is refused, and this depends
// on whether the defaults clear the field first: the skin path ends empty, while the background,
// which the defaults leave alone, still holds the text of the first run.
TEST_F(LayoutSettings, PathsLongerThanTheirFieldAreRefusedWhole) {
  // These two lengths stand on either side of the limit: 254 units and a terminator fill a field
  // of 255, and one more unit does not fit.
  const std::string fits(254, 'a');
  const std::string tooLong(255, 'a');
  PluginState s;
  Initialize(s, "<p bgimage=\"first.bmp\"><skin selected=\"first.bmp\"/></p>");
  Initialize(s, "<p bgimage=\"" + tooLong + "\"><skin selected=\"" + tooLong + "\"/></p>");
  EXPECT_EQ(Utf8(s.m_skinSelectedPath), "") << "the defaults clear the skin paths before the walk";
  EXPECT_EQ(Utf8(s.m_backgroundPath), "first.bmp");
  EXPECT_EQ(Utf8(s.m_backgroundPathCopy), "first.bmp");
  EXPECT_EQ(s.m_showBackground, 1);
  // The defaults set this flag back to 0 at the start of the second run, so the 1 comes from the
  // attribute whose value was refused. Being present is enough to show the element.
  EXPECT_EQ(s.m_showSkin, 1);

  // Neither storage root begins a text made of the letter a, so the rewrite leaves these paths as
  // they are and the lengths alone decide.
  Initialize(s, "<p bgimage=\"" + fits + "\"><state unselected=\"" + fits + "\"/></p>");
  EXPECT_EQ(Utf8(s.m_backgroundPath), fits);
  EXPECT_EQ(Utf8(s.m_backgroundPathCopy), fits);
  EXPECT_EQ(Utf8(s.m_stateUnselectedPath), fits);
}

// An attribute with an empty value still counts as present: it turns the background on, though
// there is no path to load.
TEST_F(LayoutSettings, EmptyBackgroundShowsWithEmptyPaths) {
  PluginState s;
  Initialize(s, "<p bgimage=\"\"/>");
  EXPECT_EQ(s.m_showBackground, 1);
  EXPECT_EQ(Utf8(s.m_backgroundPath), "");
  EXPECT_EQ(Utf8(s.m_backgroundPathCopy), "");
}

// The rows surround the code with near misses, a space on either side and a missing first
// character, to show that the value is compared whole and not trimmed. The row with "1" shows that
// the attribute is not read as a number or a switch.
TEST_F(LayoutSettings, DebugNeedsTheAccessCodeExactly) {
  // The code comes from the build. It must not be empty, or substr(1) below would throw, and it
  // goes into the layout unescaped, so it must not contain characters that have a meaning in XML.
  const std::string code = ZENDREL_DEBUG_ACCESS_CODE;
  // The code itself is never printed: the cases are named instead.
  struct Case {
    const char* what;
    std::string value;
    BYTE expected;
  } cases[] = {{"the code", code, 1},          {"the code and a space", code + " ", 0},
               {"a space and the code", " " + code, 0}, {"the code less its first digit", code.substr(1), 0},
               {"1", "1", 0},                  {"empty", "", 0}};
  for (const Case& c : cases) {
    PluginState s;
    Initialize(s, "<p debug=\"" + c.value + "\"/>");
    EXPECT_EQ(s.m_debug, c.expected) << "debug with " << c.what;
  }
  // The first run turns debug on, so the 0 after the second can only come from a reset. Debug
  // therefore has to be given in each layout.
  PluginState s;
  Initialize(s, "<p debug=\"" + code + "\"/>");
  Initialize(s, "<p/>");
  EXPECT_EQ(s.m_debug, 0) << "a second Initialize without debug";
}

// Splits the state in three: fields that the defaults write on each run, fields that keep their
// value until a node names them again, and fields that the layout does not touch.
TEST_F(LayoutSettings, ASecondRunRewritesTheDefaultsAndKeepsWhatOnlyTheNodeGives) {
  PluginState s;
  Initialize(s,
             "<p bgimage=\"bg.bmp\" marge_left=\"3\" marge_right=\"4\" format=\"dhm\" refresh=\"30\" height=\"50\">"
             "<skin x=\"1\" selected=\"s.bmp\"/><percent font-weight=\"bold\"/></p>");
  // Set by hand to values that make a reset visible. Two of these must survive the next run, and
  // the elapsed time must go back to 0.
  s.m_timerArmed = 1;
  s.m_reloadBackground = 0;
  s.m_elapsedSeconds = 500;
  // This layout names nothing, so whatever changes from here on is the work of the defaults and of
  // the power sample.
  Initialize(s, "<p/>");
  EXPECT_EQ(s.m_showSkin, 0);
  EXPECT_EQ(s.m_skinX, 0);
  EXPECT_EQ(Utf8(s.m_skinSelectedPath), "");
  EXPECT_EQ(s.m_percentFontWeight, 400);
  EXPECT_EQ(s.m_refreshSeconds, 60000);
  EXPECT_EQ(s.m_height, 40);
  EXPECT_EQ(s.m_showBackground, 1);
  EXPECT_EQ(Utf8(s.m_backgroundPath), "bg.bmp");
  EXPECT_EQ(s.m_marginLeft, 3);
  EXPECT_EQ(s.m_marginRight, 4);
  EXPECT_EQ(Utf8(s.m_format), "dhm");
  EXPECT_EQ(s.m_timerArmed, 1) << "Initialize leaves the timer flag";
  EXPECT_EQ(s.m_reloadBackground, 0) << "Initialize leaves the reload flag";
  // The tracking starts afresh from the power sample: 80 percent on battery.
  EXPECT_EQ(s.m_elapsedSeconds, 0);
  // One below the sampled 80.
  EXPECT_EQ(s.m_referencePercent, 79u);
  EXPECT_EQ(s.m_acLineStatus, 0u);
  // The handle that the Initialize helper passes.
  EXPECT_EQ(s.m_pluginHandle, 7u);
}

struct RewriteCase {
  DWORD major;
  std::string path;
  std::string expected;
};

// The root is the whole first folder: its name followed by a backslash or ending the path, so a
// folder whose name only begins like it ("\Storage Card", "\IPSMX") is another folder and kept.
TEST_F(LayoutSettings, StorageRootRewriteByMajorVersionInAllSixPaths) {
  const std::string rest = "\\" + std::string(245, 'r');
  const RewriteCase cases[] = {
      {4, "\\IPSM\\Skins\\a.bmp", "\\Storage\\Skins\\a.bmp"},
      {4, "\\IPSM", "\\Storage"},
      {4, "\\IPSMX\\a.bmp", "\\IPSMX\\a.bmp"},
      {4, "\\IPSM Card\\a.bmp", "\\IPSM Card\\a.bmp"},
      {4, "\\ipsm\\a.bmp", "\\ipsm\\a.bmp"},
      {4, "\\Storage\\a.bmp", "\\Storage\\a.bmp"},
      {4, "\\Skins\\IPSM\\a.bmp", "\\Skins\\IPSM\\a.bmp"},
      {4, "", ""},
      {3, "\\Storage\\Skins\\a.bmp", "\\IPSM\\Skins\\a.bmp"},
      {3, "\\Storage", "\\IPSM"},
      {3, "\\Storage Card\\a.bmp", "\\Storage Card\\a.bmp"},
      {3, "\\StorageX\\a.bmp", "\\StorageX\\a.bmp"},
      {3, "\\IPSM\\a.bmp", "\\IPSM\\a.bmp"},
      {3, "\\storage\\a.bmp", "\\storage\\a.bmp"},
      {3, "", ""},
      {5, "\\Storage\\Skins\\a.bmp", "\\IPSM\\Skins\\a.bmp"},
      {5, "\\Storage Card\\a.bmp", "\\Storage Card\\a.bmp"},
      {5, "\\IPSM\\a.bmp", "\\IPSM\\a.bmp"},
      // The rewritten path must fit its field with its terminator (it never passes through the
      // 128-unit scratch text); one that would not is kept as it was rather than cut into
      // another file's name.
      {4, "\\IPSM" + rest, "\\Storage" + rest},
      {3, "\\Storage" + rest, "\\IPSM" + rest},
      {3, "\\Storage\\" + std::string(119, 'r'), "\\IPSM\\" + std::string(119, 'r')},
  };
  for (const RewriteCase& c : cases) {
    SetMajor(c.major);
    PluginState s;
    const std::string& p = c.path;
    Initialize(s, "<p bgimage=\"" + p + "\"><skin selected=\"" + p + "\" unselected=\"" + p + "\"/><state selected=\"" +
                      p + "\" unselected=\"" + p + "\"/></p>");
    const WCHAR* fields[] = {s.m_skinSelectedPath,  s.m_skinUnselectedPath, s.m_stateSelectedPath,
                             s.m_stateUnselectedPath, s.m_backgroundPath,     s.m_backgroundPathCopy};
    for (const WCHAR* field : fields)
      EXPECT_EQ(Utf8(field), c.expected) << "major " << c.major << ": " << c.path << " gave " << Utf8(field);
  }
  // 254 units become 257: too long for the 255-unit paths, not for the background's 259-unit copy.
  SetMajor(4);
  PluginState s;
  const std::string longest = "\\IPSM\\" + std::string(248, 'r');
  Initialize(s, "<p bgimage=\"" + longest + "\"><skin selected=\"" + longest + "\"/></p>");
  EXPECT_EQ(Utf8(s.m_skinSelectedPath), longest);
  EXPECT_EQ(Utf8(s.m_backgroundPath), longest);
  EXPECT_EQ(Utf8(s.m_backgroundPathCopy), "\\Storage\\" + std::string(248, 'r'));
}

}  // namespace
