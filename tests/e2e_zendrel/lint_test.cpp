// zendrel lint on a table of layouts: the message for each fault and the exit status.
#include <gtest/gtest.h>

#include <string>

#include "formats/plugin_class.h"
#include "support/bmp_file.h"
#include "zendrel_process.h"

namespace fs = std::filesystem;

namespace {

// A plain 24-bit BMP of one colour.
std::vector<uint8_t> Bmp(int w, int h) { return testkit::BmpFile(w, h, testkit::Solid(RGB(0x60, 0x60, 0x60))); }

// A row is an aggregate, so it lists its values in member order and may stop after message; the
// defaults then run it on sp2003 with no forbidden text. A row that sets absent has to spell out
// device first, as drive_letter does.
struct LintCase {
  const char* name;
  const char* layout;   // the plug-in's node; pictures named g*.bmp are written beside it
  // Warnings alone leave the exit status at 0, and one error makes it 1; a row therefore checks
  // the severity even when its message leaves the level out.
  int status;
  // Matched as a plain substring, so a row may leave out the position or the end of the sentence,
  // and other findings in the same output do not disturb it.
  const char* message;  // "LINE:COLUMN: level: text" expected in the output
  const char* device = "sp2003";
  // Null means there is nothing to forbid. It is for a case where a second, misleading finding
  // would be as wrong as a missing one.
  const char* absent = nullptr;  // a text that must not be in the output
};
// A case prints as its row's name, in test listings and failures alike.
void PrintTo(const LintCase& c, std::ostream* os) { *os << c.name; }

// A 32-bit BMP whose fourth bytes hold a real alpha channel: opaque on the left, clear on the right.
std::vector<uint8_t> BmpWithAlpha(int w, int h) {
  // The helper writes the usual solid picture at 32 bits and then patches the fourth byte of its
  // pixels in place, so the headers stay exactly as BmpFile made them.
  testkit::BmpFormat format;
  format.bitsPerPixel = 32;
  std::vector<uint8_t> file = testkit::BmpFile(w, h, testkit::Solid(RGB(0x60, 0x60, 0x60)), format);
  // Bytes 10 and 11 are the low half of the little-endian pixel offset in the BMP file header. Two
  // bytes are enough while the offset stays below 65536; the shift binds tighter than the or, so
  // the second byte is moved up before the two are joined.
  const size_t pixels = file[10] | file[11] << 8;
  // Rows of 32-bit pixels need no padding, so pixel (x, y) starts at (y * w + x) * 4 and its alpha
  // is 3 bytes further. With w = 40, pixel (0, 1) has its alpha at pixels + 163, columns 0 to 19
  // get 255 and columns 20 to 39 get 0. Bottom-up storage makes no difference, because the rows
  // are alike.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) file[pixels + (static_cast<size_t>(y) * w + x) * 4 + 3] = x < w / 2 ? 255 : 0;
  return file;
}

// The fixture holds no state; it only carries the row, and what a case needs is written to its own
// folder in the test body.
class Lint : public ::testing::TestWithParam<LintCase> {};

TEST_P(Lint, SaysWhatThePluginMakesOfIt) {
  fs::path dir = e2e::Scratch(std::string("lint-") + GetParam().name);
  e2e::WriteText(dir / "layout.xml", GetParam().layout);
  testkit::WriteHostFile(dir / "g40.bmp", Bmp(40, 20));
  testkit::WriteHostFile(dir / "g41.bmp", Bmp(40, 21));
  testkit::WriteHostFile(dir / "g200.bmp", Bmp(200, 64));
  testkit::WriteHostFile(dir / "g64.bmp", Bmp(40, 64));
  testkit::WriteHostFile(dir / "galpha.bmp", BmpWithAlpha(40, 20));
  testkit::WriteHostFile(dir / "gdark.bmp", testkit::BmpFile(176, 40, testkit::Solid(RGB(0x10, 0x14, 0x18))));
  testkit::WriteHostFile(dir / "glight.bmp", testkit::BmpFile(176, 40, testkit::Solid(RGB(0xF0, 0xF0, 0xF0))));
  fs::copy_file(fs::path(ZEN_SOURCE_DIR) / "tests" / "gdi" / "fixtures" / "alpha.png", dir / "galpha.png");
  e2e::WriteText(dir / "gtext.bmp", "not a picture at all\n");
  e2e::Run r = e2e::Zendrel({"lint", (dir / "layout.xml").string(), "--device", GetParam().device});
  std::printf("status %d\n%s%s", r.status, r.out.c_str(), r.err.c_str());
  EXPECT_EQ(GetParam().status, r.status);
  EXPECT_NE(std::string::npos, (r.out + r.err).find(GetParam().message)) << "expected: " << GetParam().message;
  if (GetParam().absent) {
    EXPECT_EQ(std::string::npos, (r.out + r.err).find(GetParam().absent)) << "not expected: " << GetParam().absent;
  }
}

#define NODE(attrs, children) "<plugin refresh=\"60\" " attrs ">\n" children "</plugin>\n"
#define SKIN(selected, rest) "  <skin selected=\"" selected "\" unselected=\"\\Storage\\g40.bmp\"" rest "/>\n"

INSTANTIATE_TEST_SUITE_P(
    Layouts, Lint,
    ::testing::Values(
        LintCase{"clean", NODE("", "  <percent x=\"1\"/>\n"), 0, "0 error(s), 0 warning(s)"},
        // Texts are drawn in the theme's colour: a dark panel under them fails the light theme, a
        // light one the dark theme.
        LintCase{"dark_panel_under_text", NODE("height=\"40\" bgimage=\"\\Storage\\gdark.bmp\"", "  <percent x=\"4\"/>\n"), 0,
                 ":2:3: warning: the percent text is hard to read on the light theme: a contrast of 1.1:1 between the "
                 "theme's text colour #1A2028 and the pixels under it at 100 % (median luminance 0.01), below 3:1",
                 "sp2003", "on the dark theme"},
        LintCase{"light_panel_under_text",
                 NODE("height=\"40\" bgimage=\"\\Storage\\glight.bmp\"", "  <time x=\"4\" y=\"20\"/>\n"), 0,
                 ":2:3: warning: the time text is hard to read on the dark theme: a contrast of 1.0:1", "sp2003",
                 "on the light theme"},
        LintCase{"home_screen_attributes",
                 NODE("clsid=\"" ZEN_PLUGIN_CLSID_TEXT "\" name=\"battery\"", "  <percent x=\"1\"/>\n"), 0,
                 "0 error(s), 0 warning(s)"},
        LintCase{"element_case", NODE("", "  <Skin x=\"1\"/>\n"), 0,
                 ":2:3: warning: element 'Skin' is ignored: names are case-sensitive, the plug-in reads 'skin'"},
        LintCase{"attribute_case", NODE("", "  <percent X=\"1\"/>\n"), 0,
                 ":2:12: warning: percent: attribute 'X' is ignored (names are case-sensitive, the plug-in reads 'x'); "
                 "it still switches 'percent' on"},
        LintCase{"unknown_element", NODE("", "  <clock x=\"1\"/>\n"), 0, "element 'clock' is ignored"},
        LintCase{"empty_element", NODE("", "  <time/>\n"), 0, "'time' has no attributes, so the plug-in does not show it"},
        LintCase{"font_weight", NODE("", "  <time font-weight=\"Bold\"/>\n"), 0,
                 "time font-weight=\"Bold\" is not \"bold\""},
        LintCase{"trailing_text", NODE("", "  <time x=\"12px\"/>\n"), 0, "time x=\"12px\" has trailing text and is read as 12"},
        LintCase{"outside_area", NODE("height=\"30\"", "  <time x=\"10\" y=\"30\"/>\n"), 0,
                 ":2:16: warning: time y=\"30\" lies outside the plug-in's area (176 x 30 pixels): its text is clipped"},
        LintCase{"no_number", NODE("", "  <time y=\"abc\"/>\n"), 0, "time y=\"abc\" has no number and is read as 0"},
        LintCase{"format_case", NODE("format=\"jHm\"", ""), 1,
                 "format=\"jHm\" matches none of the twelve codes, so the time text is never formatted (did you mean "
                 "\"jhm\"?"},
        LintCase{"format_space", NODE("", "  <time format=\"JHM \"/>\n"), 1, "(a trailing space: \"JHM\" would match)"},
        LintCase{"format_lists_codes", NODE("format=\"hours\"", ""), 1, "\"JHM\", \"J H M\", \" J  H  M\", \"jhm\""},
        LintCase{"format_too_long", NODE("format=\" d  h  m  \"", ""), 1, "is too long for its field (10 units"},
        LintCase{"missing_refresh", "<plugin height=\"30\"><percent x=\"1\"/></plugin>\n", 0,
                 ":1: warning: no \"refresh\": the period is then 60000 seconds, nearly 17 hours"},
        LintCase{"negative_refresh", "<plugin refresh=\"-5\"><percent x=\"1\"/></plugin>\n", 1, "is negative"},
        LintCase{"banded_estimator", NODE("estimator=\"banded\"", "  <percent x=\"1\"/>\n"), 0,
                 "0 error(s), 0 warning(s)"},
        LintCase{"estimator_value", NODE("estimator=\"Banded\"", ""), 0,
                 ":1:22: warning: estimator=\"Banded\" is not \"banded\""},
        LintCase{"node_attribute_case", NODE("Height=\"30\"", ""), 0,
                 "attribute 'Height' is ignored: names are case-sensitive, the plug-in reads 'height'"},
        LintCase{"missing_picture", NODE("", "  <skin selected=\"\\Storage\\s\\nothere.bmp\" unselected=\"\\Storage\\g40.bmp\"/>\n"), 1,
                 ":2:9: error: skin selected \"\\Storage\\s\\nothere.bmp\" does not exist on the device (no file "
                 "'nothere.bmp' beside the layout)"},
        LintCase{"not_a_bmp", NODE("", "  <state selected=\"\\Storage\\gtext.bmp\" unselected=\"\\Storage\\g40.bmp\"/>\n"), 1,
                 "state selected \"\\Storage\\gtext.bmp\" does not decode as a BMP file"},
        LintCase{"background_not_decoded", NODE("bgimage=\"\\Storage\\gtext.bmp\"", ""), 1,
                 "bgimage \"\\Storage\\gtext.bmp\" does not decode (BMP, PNG, JPEG or GIF)"},
        LintCase{"odd_gauge", NODE("", "  <skin selected=\"\\Storage\\g41.bmp\" unselected=\"\\Storage\\g40.bmp\"/>\n"), 0,
                 "skin selected is 40 x 21: an odd height, so its last row never shows"},
        LintCase{"wide_margins", NODE("marge_left=\"30\" marge_right=\"20\"",
                                      "  <skin selected=\"\\Storage\\g40.bmp\" unselected=\"\\Storage\\g40.bmp\"/>\n"),
                 1, "margins marge_left 30 and marge_right 20 are wider than the 40-pixel gauge"},
        LintCase{"ipsm_rewrite", NODE("", "  <skin selected=\"\\IPSM\\g40.bmp\" unselected=\"\\IPSM\\g40.bmp\"/>\n"), 0,
                 "skin selected \"\\IPSM\\g40.bmp\" is opened as \"\\Storage\\g40.bmp\""},
        // Adapted to \Storage the path would pass the 254 units its field holds.
        LintCase{"unadapted_path",
                 NODE("", "  <skin selected=\"\\IPSM\\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                          "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                          "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                          "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.bmp\"\n"
                          "        unselected=\"\\Storage\\g40.bmp\"/>\n"),
                 1, "is not adapted to \\Storage: the adapted path would be longer than the 254 units"},
        LintCase{"half_a_skin", NODE("", "  <skin unselected=\"\\Storage\\g40.bmp\"/>\n"), 0,
                 "'skin' has no \"selected\" picture"},
        LintCase{"xml_error", "<plugin refresh=\"60\">\n  <skin x=\"1\">\n</plugin>\n", 1, "layout.xml:3:"},
        LintCase{"other_plugin",
                 "<home>\n  <plugin clsid=\"{00000000-0000-0000-0000-000000000001}\" refresh=\"60\"/>\n</home>\n", 1,
                 "no \"plugin\" element has clsid=\"" ZEN_PLUGIN_CLSID_TEXT "\"; found "
                 "{00000000-0000-0000-0000-000000000001} (line 2)"},
        // An attribute's finding points at the attribute, on its own line, not where the tag ends.
        LintCase{"attribute_line", NODE("", "  <percent x=\"1\"\n           fontsize=\"12\"/>\n"), 0,
                 ":3:12: warning: percent: attribute 'fontsize' is ignored (did you mean 'font-size'?"},
        LintCase{"node_attribute_line", "<plugin\n    refresh=\"-5\">\n  <percent x=\"1\"/>\n</plugin>\n", 1,
                 ":2:5: error: refresh=\"-5\" is negative"},
        LintCase{"misspelt_element", NODE("", "  <tiem x=\"1\"/>\n"), 0,
                 ":2:3: warning: element 'tiem' is ignored: did you mean 'time'?"},
        LintCase{"misspelt_node_attribute", NODE("marge-left=\"3\"", ""), 0,
                 "attribute 'marge-left' is ignored: did you mean 'marge_left'?"},
        LintCase{"miscased_plugin",
                 "<home>\n  <Plugin clsid=\"" ZEN_PLUGIN_CLSID_TEXT "\"\n          refresh=\"60\">\n    <percent x=\"1\"/>\n"
                 "  </Plugin>\n</home>\n",
                 1, "layout.xml:2: element 'Plugin' is not 'plugin': the home screen reads only 'plugin' elements"},
        LintCase{"forward_slashes", NODE("", SKIN("/Storage/g40.bmp", "")), 0,
                 ":2:9: warning: skin selected \"/Storage/g40.bmp\" uses forward slashes: write the device's "
                 "backslashes (\"\\Storage\\g40.bmp\")"},
        LintCase{"lower_case_store", NODE("", SKIN("\\storage\\g40.bmp", "")), 0,
                 "\"\\storage\" is not \"\\Storage\": the device finds it here, where names are compared without "
                 "case, but the plug-in's rewrite is case-sensitive, so on Smartphone 2002"},
        LintCase{"lower_case_store_2002", NODE("", SKIN("\\storage\\g40.bmp", "")), 1,
                 "\"\\storage\" is not \"\\Storage\": the plug-in's rewrite is case-sensitive and leaves it as "
                 "written, and Smartphone 2002 (Windows CE 3.0) has no \\storage",
                 "sp2002"},
        // The file is beside the layout: the fault is the drive, not a missing file.
        LintCase{"drive_letter", NODE("", SKIN("C:\\Zendrel\\g40.bmp", "")), 1,
                 "begins with a drive letter: the device has no drives", "sp2003", "does not exist"},
        // The card is not the store, though its name begins like it: no rewrite touches it.
        LintCase{"store_card", NODE("", SKIN("\\Storage Card\\g40.bmp", "")), 0,
                 "\"\\Storage Card\\g40.bmp\" is not on the persistent store", "sp2002", "rewrites"},
        LintCase{"relative_path", NODE("", SKIN("g40.bmp", "")), 0, "is relative: the device has no current folder"},
        LintCase{"gauge_past_the_screen",
                 NODE("", "  <skin selected=\"\\Storage\\g200.bmp\" unselected=\"\\Storage\\g200.bmp\" x=\"24\"/>\n"),
                 0, ":2:3: warning: the gauge (x 24 to 223, y 0 to 31) runs 48 columns past the right edge of the "
                    "176-pixel screen"},
        LintCase{"gauge_below_the_plugin",
                 NODE("height=\"36\"",
                      "  <skin selected=\"\\Storage\\g64.bmp\" unselected=\"\\Storage\\g64.bmp\" y=\"10\"/>\n"),
                 0, "the gauge (x 0 to 39, y 10 to 41) runs 6 rows below the plug-in's 36-pixel height"},
        LintCase{"gauge_under_the_text",
                 NODE("", "  <skin selected=\"\\Storage\\g40.bmp\" unselected=\"\\Storage\\g40.bmp\"/>\n"
                          "  <percent x=\"20\" y=\"2\"/>\n"),
                 0, "the gauge (x 0 to 39, y 0 to 9) lies under the percent text at 100 %"},
        // Boxes at the 32-bit limits: their far edges are past what an int holds.
        LintCase{"limit_coordinates",
                 NODE("", "  <skin selected=\"\\Storage\\g40.bmp\" unselected=\"\\Storage\\g40.bmp\"/>\n"
                          "  <percent x=\"2147483647\" y=\"2147483647\"/>\n"
                          "  <time x=\"-2147483648\" y=\"-2147483648\"/>\n"),
                 0, "percent x=\"2147483647\" lies outside the plug-in's area"},
        LintCase{"text_past_the_edge", NODE("", "  <percent x=\"160\" font-size=\"16\"/>\n"), 0,
                 "the percent text at 100 % (x 160 to"},
        LintCase{"alpha_bmp", NODE("", SKIN("\\Storage\\galpha.bmp", "")), 0,
                 "skin selected is a 32-bit BMP with an alpha channel, which the plug-in ignores: its clear parts draw "
                 "in their own colour (black where the pixels are 0); use a 24-bit BMP with #FF00FF"},
        LintCase{"alpha_png_background", NODE("bgimage=\"\\Storage\\galpha.png\"", ""), 0,
                 "bgimage is a PNG with transparency, which the picture decoder flattens onto white"},
        LintCase{"home_screen_file",
                 "<home>\n  <title>t</title>\n  <plugin clsid=\"{6b1e4f2a-93c7-4d85-b20e-7a5c39d1f648}\" name=\"z\"\n"
                 "          refresh=\"60\">\n    <percent x=\"1\"/>\n  </plugin>\n</home>\n",
                 0, "0 error(s), 0 warning(s)"}),
    e2e::CaseName());

// The access code itself is a build setting; the test reads it from the build's cache so that no
// source holds it, and checks that lint tells the two cases apart without printing it.
TEST(LintDebug, NeverPrintsTheAccessCode) {
  // The cache belongs to the build under test, so the code read here is the one that build was
  // configured with.
  std::string cache = e2e::ReadText(fs::path(ZEN_BINARY_DIR) / "CMakeCache.txt");
  const std::string key = "ZENDREL_DEBUG_ACCESS_CODE:STRING=";
  // CMake stores a cache entry as NAME:TYPE=value on one line. The type is part of the key, so
  // declaring the setting with another type makes the assertion below fail.
  size_t at = cache.find(key);
  ASSERT_NE(std::string::npos, at);
  // The value runs from just after the equals sign to the end of the line. The key has 33
  // characters: found at 100 with the newline at 143, the value starts at 133 and is 143 - 100 -
  // 33 = 10 characters long. The key must have been found before this, or the arithmetic means
  // nothing.
  std::string code = cache.substr(at + key.size(), cache.find('\n', at) - at - key.size());
  // An empty code would be found at position 0 of any output, so the final check could not tell a
  // leak from silence.
  ASSERT_FALSE(code.empty());
  fs::path dir = e2e::Scratch("lint-debug");
  // The second layout's value is the code with one more character, so a comparison that only
  // looked at the beginning would accept it and the off case would fail.
  e2e::WriteText(dir / "on.xml", "<plugin refresh=\"60\" debug=\"" + code + "\"><percent x=\"1\"/></plugin>\n");
  e2e::WriteText(dir / "off.xml", "<plugin refresh=\"60\" debug=\"" + code + "0\"><percent x=\"1\"/></plugin>\n");
  e2e::Run on = e2e::Zendrel({"lint", (dir / "on.xml").string()});
  e2e::Run off = e2e::Zendrel({"lint", (dir / "off.xml").string()});
  std::printf("%s%s", on.out.c_str(), off.out.c_str());
  // A wrong value is no error: both layouts exit with 0, and only the wording tells them apart.
  EXPECT_EQ(0, on.status);
  EXPECT_EQ(0, off.status);
  EXPECT_NE(std::string::npos, on.out.find("the diagnostic memory log is on"));
  EXPECT_NE(std::string::npos, off.out.find("debug: value is not the access code"));
  // The four outputs are joined so that one search covers both streams of both runs. The wrong
  // value contains the code as its beginning, so a message quoting that value back would be caught
  // here as well.
  EXPECT_EQ(std::string::npos, (on.out + on.err + off.out + off.err).find(code));
}

// Layouts saved as UTF-16 (either byte order, with its mark) are placed by line and column as
// the same layout in UTF-8: here an attribute on the line after its element's name.
TEST(LintUtf16, FindingsNameTheLineAndColumnOfTheAttribute) {
  const std::string layout = "<plugin refresh=\"60\">\n  <percent\n    X=\"1\"/>\n</plugin>\n";
  for (const bool little : {true, false}) {
    // The byte order mark comes first and takes up no column.
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    // Widening by a zero byte is right only because the layout is plain ASCII: '<' becomes 3C 00
    // in little-endian order and 00 3C in big-endian. The braces build a two-character string from
    // a list; with parentheses the same arguments would mean a count and a fill character.
    for (char c : layout) bytes += little ? std::string{c, '\0'} : std::string{'\0', c};
    fs::path dir = e2e::Scratch(little ? "lint-utf16le" : "lint-utf16be");
    // Every second byte after the mark is zero, so the text has to travel as a std::string with
    // its length and not as a C string.
    e2e::WriteText(dir / "layout.xml", bytes);
    e2e::Run r = e2e::Zendrel({"lint", (dir / "layout.xml").string()});
    std::printf("%s%s", r.out.c_str(), r.err.c_str());
    EXPECT_EQ(0, r.status);
    // Columns are counted in characters: the four spaces before X take eight bytes here, and a
    // count of bytes would give another column. A failure prints 1 for little-endian and 0 for
    // big-endian.
    EXPECT_NE(std::string::npos, r.out.find("layout.xml:3:5: warning: percent: attribute 'X' is ignored")) << little;
  }
}

}  // namespace

namespace {

// On a Smartphone 2002 the plug-in opens "\Storage" paths under "\IPSM"; the pictures beside the
// layout must be found there too.
TEST(LintDevice, PicturesAreStagedWhereTheProfileOpensThem) {
  // The example layout is linted from the source tree itself, with the pictures that lie beside it
  // there.
  e2e::Run r = e2e::Zendrel({"lint", std::string(ZEN_SOURCE_DIR) + "/examples/layout.xml", "--device", "sp2002"});
  std::printf("%s%s", r.out.c_str(), r.err.c_str());
  EXPECT_EQ(0, r.status);
  // Shows that the path was really rewritten for this device; without it the test could pass with
  // the pictures found under \Storage.
  EXPECT_NE(std::string::npos, r.out.find("is opened as \"\\IPSM\\Zendrel\\gauge.bmp\" on Smartphone 2002"));
  // The rewrite is reported above and still counts as neither an error nor a warning, and a
  // picture not found under \IPSM would raise the error count.
  EXPECT_NE(std::string::npos, r.out.find("0 error(s), 0 warning(s)"));
}

// The bundled example's texts lie on the theme's own ground, readable on both themes.
TEST(LintContrast, TheExampleReadsOnTheDarkAndTheLightTheme) {
  e2e::Run r = e2e::Zendrel({"lint", std::string(ZEN_SOURCE_DIR) + "/examples/layout.xml"});
  std::printf("%s%s", r.out.c_str(), r.err.c_str());
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(std::string::npos, r.out.find("hard to read"));
}

}  // namespace
