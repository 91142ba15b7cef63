#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "battery/persist_block.h"
#include "battery_fixture.h"
#include "support/golden_file.h"

namespace {

// Signed fields are compared by bit pattern: -2 is looked for as 0xFFFFFFFE.
uint32_t LongAt(const BYTE* block, unsigned offset) { return (uint32_t)PersistBlockLong(block, offset); }

// Joins byte pairs low byte first, so the result does not depend on the host's byte order or on
// the alignment of the offset. It stops at the first zero unit or after capacity units; a text
// without a terminator therefore comes back with the full capacity as its size, which a check for
// capacity - 1 catches.
std::u16string TextAt(const BYTE* block, unsigned offset, unsigned capacity) {
  std::u16string text;
  for (unsigned i = 0; i < capacity; ++i) {
    char16_t unit = (char16_t)(block[offset + 2 * i] | (block[offset + 2 * i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// Every field gets a value of its own, so a field stored at a neighbour's offset shows.
PluginState DistinctState() {
  PluginState s;
  s.m_showPercent = 1;
  s.m_percentX = -2;
  s.m_percentY = 3;
  s.m_percentFontSize = 14;
  s.m_percentFontWeight = 700;
  s.m_showTime = 1;
  s.m_timeX = 21;
  s.m_timeY = 22;
  s.m_timeFontSize = 23;
  s.m_timeFontWeight = 401;
  s.m_chargeRate = 0x01020304;
  s.m_dischargeRate = -300;
  SetText(s.m_format, kFormatCapacity, u" d  h  m");
  s.m_elapsedSeconds = 5000;
  s.m_referencePercent = 0xFFFFFFFEu;
  s.m_acLineStatus = 255;
  s.m_pluginHandle = 0xDEADBEEFu;
  s.m_refreshSeconds = 60000;
  s.m_height = 41;
  s.m_showSkin = 1;
  SetText(s.m_skinSelectedPath, kPathCapacity, u"\\Storage\\Skins\\sel.bmp");
  SetText(s.m_skinUnselectedPath, kPathCapacity, u"\\Storage\\Skins\\unsel.bmp");
  s.m_skinX = 1116;
  s.m_skinY = 1120;
  s.m_showState = 1;
  SetText(s.m_stateSelectedPath, kPathCapacity, u"\\IPSM\\state-s.bmp");
  SetText(s.m_stateUnselectedPath, kPathCapacity, u"\\IPSM\\state-u.bmp");
  s.m_stateX = 2148;
  s.m_stateY = 2152;
  s.m_showBackground = 1;
  SetText(s.m_backgroundPath, kPathCapacity, u"\\Storage\\bg.png");
  SetText(s.m_backgroundPathCopy, kPathCopyCapacity, u"\\Storage\\bg-copy.png");
  s.m_marginLeft = 3188;
  s.m_marginRight = -3192;
  s.m_debug = 1;
  s.m_reserved[0] = 0xA1;
  s.m_reserved[1] = 0xA2;
  s.m_reserved[2] = 0xA3;
  return s;
}

// The value is the unsigned pattern of the four bytes at the offset, for signed fields too.
struct LongField {
  unsigned offset;
  uint32_t value;
};

TEST(PersistBlock, IntegersAreLittleEndianAtTheirOffsets) {
  const PluginState s = DistinctState();
  BYTE block[kPersistBlockSize];
  memset(block, 0xCC, sizeof block);
  WritePersistBlock(s, block);
  const LongField fields[] = {
      {kBlockShowPercent, 1}, {kBlockPercentX, 0xFFFFFFFEu}, {kBlockPercentY, 3}, {kBlockPercentFontSize, 14},
      {kBlockPercentFontWeight, 700}, {kBlockShowTime, 1}, {kBlockTimeX, 21}, {kBlockTimeY, 22},
      {kBlockTimeFontSize, 23}, {kBlockTimeFontWeight, 401}, {kBlockChargeRate, 0x01020304},
      {kBlockDischargeRate, (uint32_t)-300}, {kBlockElapsedSeconds, 5000}, {kBlockReferencePercent, 0xFFFFFFFEu},
      {kBlockAcLineStatus, 255}, {kBlockPluginHandle, 0xDEADBEEFu}, {kBlockRefreshSeconds, 60000}, {kBlockHeight, 41},
      {kBlockShowSkin, 1}, {kBlockSkinX, 1116}, {kBlockSkinY, 1120}, {kBlockShowState, 1}, {kBlockStateX, 2148},
      {kBlockStateY, 2152}, {kBlockShowBackground, 1}, {kBlockMarginLeft, 3188}, {kBlockMarginRight, (uint32_t)-3192},
  };
  for (const LongField& f : fields) {
    EXPECT_EQ(LongAt(block, f.offset), f.value) << "offset " << f.offset;
  }
  EXPECT_EQ(block[kBlockChargeRate], 0x04);
  EXPECT_EQ(block[kBlockChargeRate + 3], 0x01);
  EXPECT_EQ(block[kBlockDebug], 1);
  EXPECT_EQ(block[kBlockReserved], 0xA1);
  EXPECT_EQ(block[kBlockReserved + 1], 0xA2);
  EXPECT_EQ(block[kBlockReserved + 2], 0xA3);
}

// The capacity counts UTF-16 units with the terminator included, so a field covers 2 * capacity
// bytes.
struct TextField {
  unsigned offset;
  unsigned capacity;
  std::u16string text;
};

TEST(PersistBlock, TextsAreUtf16AtTheirOffsetsWithZerosAfterTheTerminator) {
  PluginState s = DistinctState();
  // Stale units behind a shorter text must not reach the stored block.
  for (unsigned i = 0; i < kPathCapacity; ++i) s.m_backgroundPath[i] = u'X';
  SetText(s.m_backgroundPath, kPathCapacity, u"\\Storage\\bg.png");
  BYTE block[kPersistBlockSize];
  memset(block, 0xCC, sizeof block);
  WritePersistBlock(s, block);
  const TextField fields[] = {
      {kBlockFormat, kFormatCapacity, u" d  h  m"},
      {kBlockSkinSelectedPath, kPathCapacity, u"\\Storage\\Skins\\sel.bmp"},
      {kBlockSkinUnselectedPath, kPathCapacity, u"\\Storage\\Skins\\unsel.bmp"},
      {kBlockStateSelectedPath, kPathCapacity, u"\\IPSM\\state-s.bmp"},
      {kBlockStateUnselectedPath, kPathCapacity, u"\\IPSM\\state-u.bmp"},
      {kBlockBackgroundPath, kPathCapacity, u"\\Storage\\bg.png"},
      {kBlockBackgroundPathCopy, kPathCopyCapacity, u"\\Storage\\bg-copy.png"},
  };
  for (const TextField& f : fields) {
    EXPECT_EQ(simdev::ToUtf8(TextAt(block, f.offset, f.capacity)), simdev::ToUtf8(f.text)) << "offset " << f.offset;
    // Starts at the terminator itself: for the format text of 8 units, units 8 to capacity - 1
    // must be zero. The assertions end the test at the first stray byte instead of reporting every
    // unit behind it.
    for (unsigned i = (unsigned)f.text.size(); i < f.capacity; ++i) {
      ASSERT_EQ(block[f.offset + 2 * i], 0) << "offset " << f.offset << " unit " << i;
      ASSERT_EQ(block[f.offset + 2 * i + 1], 0) << "offset " << f.offset << " unit " << i;
    }
  }
}

// The block of DistinctState() as saved blocks have always been laid out: an offset, a capacity
// or a byte order changed in the declaration fails here.
TEST(PersistBlock, IsLaidOutAsPublished) {
  // The tests above take their offsets from the header's constants, so a changed constant could
  // move along with the writer unnoticed; stored bytes cannot move. Changing a value in
  // DistinctState() changes this block too, and the fixture has to follow.
  std::vector<uint8_t> block(kPersistBlockSize);
  WritePersistBlock(DistinctState(), block.data());
  testkit::ExpectGoldenBytes(std::string(ZEN_SOURCE_DIR) + "/tests/battery/fixtures/distinct_state.block", block);
}

TEST(PersistBlock, EveryByteOfTheBlockIsWritten) {
  const PluginState s = DistinctState();
  BYTE first[kPersistBlockSize];
  BYTE second[kPersistBlockSize];
  // The two fills differ in every bit, so a byte left unwritten, also one between fields, must
  // differ afterwards. With a single fill it could match by chance.
  memset(first, 0x00, sizeof first);
  memset(second, 0xFF, sizeof second);
  WritePersistBlock(s, first);
  WritePersistBlock(s, second);
  EXPECT_EQ(memcmp(first, second, kPersistBlockSize), 0);
}

TEST(PersistBlock, ReadGivesBackWhatWasWritten) {
  const PluginState s = DistinctState();
  BYTE block[kPersistBlockSize];
  WritePersistBlock(s, block);
  PluginState r;
  ReadPersistBlock(r, block);
  // Writing the state that was read and comparing blocks covers all stored fields and text tails
  // at once. A field the reader drops keeps its initial value and shows wherever that differs from
  // DistinctState().
  BYTE again[kPersistBlockSize];
  WritePersistBlock(r, again);
  EXPECT_EQ(memcmp(block, again, kPersistBlockSize), 0);
  // The same four bytes must come back as -2 in this signed field and as 0xFFFFFFFE in the
  // unsigned m_referencePercent.
  EXPECT_EQ(r.m_percentX, -2);
  EXPECT_EQ(r.m_dischargeRate, -300);
  EXPECT_EQ(r.m_referencePercent, 0xFFFFFFFEu);
  EXPECT_EQ(r.m_pluginHandle, 0xDEADBEEFu);
  EXPECT_EQ(r.m_marginRight, -3192);
  EXPECT_EQ(r.m_debug, 1);
  EXPECT_EQ(Utf8(r.m_format), " d  h  m");
  EXPECT_EQ(Utf8(r.m_backgroundPathCopy), "\\Storage\\bg-copy.png");
}

TEST(PersistBlock, PathsOfFullLengthKeepTheirTerminatorInTheLastUnit) {
  PluginState s;
  // With the terminator, 254 units fill a path field exactly; the size check below holds only if
  // kPathCapacity is 255.
  const std::u16string longest(254, u'p');
  SetText(s.m_skinSelectedPath, kPathCapacity, longest);
  // A text without a terminator in memory is stored cut by one unit, never unterminated.
  for (unsigned i = 0; i < kPathCapacity; ++i) s.m_stateSelectedPath[i] = u'q';
  BYTE block[kPersistBlockSize];
  WritePersistBlock(s, block);
  EXPECT_EQ(TextAt(block, kBlockSkinSelectedPath, kPathCapacity).size(), kPathCapacity - 1);
  EXPECT_EQ(block[kBlockSkinSelectedPath + 2 * (kPathCapacity - 1)], 0);
  EXPECT_EQ(block[kBlockSkinSelectedPath + 2 * (kPathCapacity - 1) + 1], 0);
  EXPECT_EQ(TextAt(block, kBlockStateSelectedPath, kPathCapacity), std::u16string(kPathCapacity - 1, u'q'));
  // A path nobody set is stored empty, which relies on a new PluginState starting with empty
  // texts.
  EXPECT_EQ(TextAt(block, kBlockStateUnselectedPath, kPathCapacity), u"");

  PluginState r;
  ReadPersistBlock(r, block);
  EXPECT_EQ(simdev::ToUtf8(r.m_skinSelectedPath), simdev::ToUtf8(longest));
}

// The pointer leads into the PluginState under test, which must outlive the table; the name labels
// failures.
struct TextCapacity {
  const char* name;
  WCHAR* text;
  unsigned capacity;
};

TEST(PersistBlock, ReadTerminatesTextsThatArriveWithout) {
  BYTE block[kPersistBlockSize];
  // Every unit becomes 0x4141 and no text holds a zero, so the terminators found after the read
  // can only come from the reader.
  memset(block, 0x41, sizeof block);
  PluginState r;
  ReadPersistBlock(r, block);
  const TextCapacity texts[] = {
      {"m_format", r.m_format, kFormatCapacity},
      {"m_skinSelectedPath", r.m_skinSelectedPath, kPathCapacity},
      {"m_skinUnselectedPath", r.m_skinUnselectedPath, kPathCapacity},
      {"m_stateSelectedPath", r.m_stateSelectedPath, kPathCapacity},
      {"m_stateUnselectedPath", r.m_stateUnselectedPath, kPathCapacity},
      {"m_backgroundPath", r.m_backgroundPath, kPathCapacity},
      {"m_backgroundPathCopy", r.m_backgroundPathCopy, kPathCopyCapacity},
  };
  for (const TextCapacity& t : texts) {
    EXPECT_EQ(t.text[t.capacity - 1], 0) << t.name;
    // Only the last unit gives way to the terminator; the capacity - 1 units before it are kept.
    EXPECT_EQ(std::u16string(t.text), std::u16string(t.capacity - 1, (char16_t)0x4141)) << t.name;
  }
  // Numbers are taken over as stored, without a range check: even a flag keeps 0x41414141 rather
  // than becoming 1.
  EXPECT_EQ((uint32_t)r.m_showPercent, 0x41414141u);
  EXPECT_EQ(r.m_debug, 0x41);
}

TEST(PersistBlock, ReadLeavesTheFieldsOutsideTheBlockAlone) {
  BYTE block[kPersistBlockSize];
  memset(block, 0xFF, sizeof block);
  PluginState r;
  r.m_refCount = 7;
  r.m_timerArmed = 1;
  r.m_reloadBackground = 0;
  r.m_eventResult = E_FAIL;
  SetText(r.m_scratch, kScratchCapacity, u"scratch");
  r.m_currentPercent = 55;
  ReadPersistBlock(r, block);
  EXPECT_EQ(r.m_refCount, 7);
  EXPECT_EQ(r.m_timerArmed, 1);
  EXPECT_EQ(r.m_reloadBackground, 0);
  EXPECT_EQ(r.m_eventResult, E_FAIL);
  EXPECT_EQ(Utf8(r.m_scratch), "scratch");
  EXPECT_EQ(r.m_currentPercent, 55u);
  EXPECT_EQ(r.m_marginRight, -1);
  EXPECT_EQ(r.m_reserved[2], 0xFF);
  EXPECT_EQ(r.m_useBanded, 0) << "the reserved bytes switch nothing on";
}

}  // namespace
