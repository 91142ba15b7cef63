// The studio's move of an element, as an edit of the layout's bytes: only the x and y values change.
#include <gtest/gtest.h>

#include <string>

#include "formats/plugin_class.h"
#include "studio/layout_move.h"

namespace {

using zendrel::MoveElementInLayout;

const std::string kOpen = "<plugin clsid=\"" ZEN_PLUGIN_CLSID_TEXT "\">";

struct MoveCase {
  const char* name;
  std::string before;
  const char* element;
  int index, x, y;
  std::string after;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class LayoutMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(LayoutMove, ChangesOnlyThePositionsText) {
  const MoveCase& c = GetParam();
  EXPECT_EQ(c.after, MoveElementInLayout(c.before, c.element, c.index, c.x, c.y));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutMove,
    ::testing::Values(
        MoveCase{"comments_odd_spacing_and_attribute_order_kept",
                 "<?xml version=\"1.0\"?>\r\n" + kOpen + "\r\n  <!-- <percent x=\"1\" y=\"2\"/> -->\r\n"
                     "  <percent   y = '5'\r\n\tx=\"120\"  font-size=\"16\"/>\r\n</plugin>\r\n",
                 "percent", 0, 61, 9,
                 "<?xml version=\"1.0\"?>\r\n" + kOpen + "\r\n  <!-- <percent x=\"1\" y=\"2\"/> -->\r\n"
                     "  <percent   y = '9'\r\n\tx=\"61\"  font-size=\"16\"/>\r\n</plugin>\r\n"},
        MoveCase{"absent_x_and_y_added_after_the_last_attribute_in_its_quotes",
                 kOpen + "<time format='JHM'  font-size='12' ></time></plugin>", "time", 0, -3, 40,
                 kOpen + "<time format='JHM'  font-size='12' x='-3' y='40' ></time></plugin>"},
        MoveCase{"absent_y_alone", kOpen + "<state x=\"3\" unselected=\"\\IPSM\\a.bmp\"/></plugin>", "state", 0, 7,
                 8, kOpen + "<state x=\"7\" unselected=\"\\IPSM\\a.bmp\" y=\"8\"/></plugin>"},
        MoveCase{"an_element_without_attributes", kOpen + "<skin/></plugin>", "skin", 0, 1, 2,
                 kOpen + "<skin x=\"1\" y=\"2\"/></plugin>"},
        // The plug-in reads every occurrence; for each attribute the last one written wins.
        MoveCase{"repeated_elements_each_value_where_the_plug_in_takes_it",
                 kOpen + "<percent x=\"1\" y=\"2\"/><percent font-size=\"8\"/><percent y=\"3\"/></plugin>", "percent",
                 2, 61, 9, kOpen + "<percent x=\"61\" y=\"2\"/><percent font-size=\"8\"/><percent y=\"9\"/></plugin>"},
        MoveCase{"repeated_without_the_attribute_it_goes_on_the_last",
                 kOpen + "<time font-size=\"8\"/>\n<time format=\"jhm\"/></plugin>", "time", 1, 4, 5,
                 kOpen + "<time font-size=\"8\"/>\n<time format=\"jhm\" x=\"4\" y=\"5\"/></plugin>"},
        MoveCase{"only_children_of_this_plug_in_node",
                 "<home><plugin clsid=\"{00000000-0000-0000-0000-000000000000}\"><percent x=\"1\" y=\"1\"/></plugin>"
                 "<plugin clsid=\"{6b1e4f2a-93c7-4d85-b20e-7a5c39d1f648}\"><group><percent x=\"2\" y=\"2\"/></group>"
                 "<percent x=\"5\" y=\"5\"/></plugin></home>",
                 "percent", 0, 70, 80,
                 "<home><plugin clsid=\"{00000000-0000-0000-0000-000000000000}\"><percent x=\"1\" y=\"1\"/></plugin>"
                 "<plugin clsid=\"{6b1e4f2a-93c7-4d85-b20e-7a5c39d1f648}\"><group><percent x=\"2\" y=\"2\"/></group>"
                 "<percent x=\"70\" y=\"80\"/></plugin></home>"},
        MoveCase{"a_bare_plug_in_node_and_markup_that_holds_tags",
                 "<!DOCTYPE plugin [<!ENTITY e \"<percent x='0'>\">]><plugin height=\"44\"><![CDATA[<percent x=\"1\">]]>"
                 "<?pi <percent x=\"1\"?><percent x=\"&#49;2\" y=\"\"/></plugin>",
                 "percent", 0, 3, 4,
                 "<!DOCTYPE plugin [<!ENTITY e \"<percent x='0'>\">]><plugin height=\"44\"><![CDATA[<percent x=\"1\">]]>"
                 "<?pi <percent x=\"1\"?><percent x=\"3\" y=\"4\"/></plugin>"}));

// The same text as UTF-16 with its byte-order mark, in either byte order.
std::string Utf16(const std::u16string& text, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t c : text) {
    const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
    out += little ? std::string{low, high} : std::string{high, low};
  }
  return out;
}

TEST(LayoutMoveUtf16, KeepsTheEncodingAndByteOrder) {
  const std::u16string open(kOpen.begin(), kOpen.end());
  // A comment in other scripts stays as it was.
  const std::u16string before = open + u"\r\n<!-- \u00e9\u4e2d -->\r\n<percent x=\"120\" font-size=\"16\"/></plugin>";
  const std::u16string after = open + u"\r\n<!-- \u00e9\u4e2d -->\r\n<percent x=\"6\" font-size=\"16\" y=\"7\"/></plugin>";
  for (bool little : {true, false})
    EXPECT_EQ(Utf16(after, little), MoveElementInLayout(Utf16(before, little), "percent", 0, 6, 7))
        << (little ? "little" : "big") << "-endian";
}

TEST(LayoutMoveRefused, NamesWhyAndWritesNothing) {
  const std::string two = kOpen + "<percent x=\"1\"/><percent y=\"2\"/></plugin>";
  const struct {
    std::string text;
    const char* element;
    int index;
    const char* why;
  } cases[] = {
      {two, "percent", 0, "last occurrence (number 1)"},
      {two, "percent", 2, "last occurrence (number 1)"},
      {two, "time", 0, "no <time> element"},
      {"<home><plugin clsid=\"{00000000-0000-0000-0000-000000000000}\"><percent x=\"1\"/></plugin></home>", "percent",
       0, "no plug-in node"},
      {kOpen + "<percent x=\"1/></plugin>", "percent", 0, "does not read"},
      {kOpen + "<percent x=1/></plugin>", "percent", 0, "does not read"},
      {kOpen + "<!-- <percent x=\"1\"/></plugin>", "percent", 0, "does not read"},
  };
  for (const auto& c : cases) {
    try {
      MoveElementInLayout(c.text, c.element, c.index, 1, 1);
      ADD_FAILURE() << c.text << ": moved";
    } catch (const zendrel::LayoutEditError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << c.text << ": " << e.what();
    }
  }
}

}  // namespace
