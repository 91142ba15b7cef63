// The PersistBlock through IPersistStream: 3200 bytes at the contract's offsets, reserved bytes
// carried unread, texts bounded by their fields, and a Load that restores the settings as stored
// while tracking starts afresh.
#include <algorithm>

#include "home_screen.h"

namespace conformance {
namespace {

using namespace contract;
using PersistBlock = HomeScreen;

std::vector<BYTE> Utf16(const std::string& text) {
  std::vector<BYTE> out;
  for (char c : text) out.insert(out.end(), {BYTE(c), 0});
  return out;
}

// Bytes 3197 to 3199 have no meaning: whatever a host stored there comes back from Save after a
// Load, an Initialize and events, and nothing the object does depends on them.
TEST_F(PersistBlock, TheReservedBytesAreCarriedUnread) {
  StoreRates(0, 600);
  testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 78);
  IPlugin* source = Configured("<plugin><time x=\"0\" format=\"JHM\"/></plugin>");
  ASSERT_NE(source, nullptr);
  std::vector<BYTE> block = Saved(source);
  ASSERT_EQ(block.size(), size_t(kBlockSize));
  source->Release();
  for (const std::vector<BYTE>& reserved :
       {std::vector<BYTE>{0x5A, 0xA5, 0x3C}, std::vector<BYTE>{1, 0, 0}, std::vector<BYTE>{0xFF, 0xFF, 0xFF}}) {
    std::copy(reserved.begin(), reserved.end(), block.begin() + kReserved);
    IPlugin* plugin = dll_.Create();
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(LoadInto(plugin, block), S_OK);
    EXPECT_EQ(PaintedTexts(plugin), std::vector<std::string>{"0J13H0M"}) << "78 x 600, whatever byte 3197 holds";
    std::vector<BYTE> again = Saved(plugin);
    EXPECT_EQ(std::vector<BYTE>(again.begin() + kReserved, again.end()), reserved) << "after Load and a paint";
    Initialize(plugin, "<plugin><time x=\"0\" format=\"JHM\"/></plugin>");
    EXPECT_EQ(PaintedTexts(plugin), std::vector<std::string>{"0J13H0M"});
    again = Saved(plugin);
    EXPECT_EQ(std::vector<BYTE>(again.begin() + kReserved, again.end()), reserved) << "after Initialize";
    EXPECT_EQ(plugin->Release(), 0u);
  }
}

// A Load keeps every setting and path as stored; elapsed time, reference and rates start afresh
// from the rate file and a new sample.
TEST_F(PersistBlock, ALoadRestoresSettingsAndRestartsTracking) {
  IPlugin* source = Configured("<plugin refresh=\"30\" bgimage=\"\\Storage\\bg.bmp\"><skin x=\"5\"/></plugin>");
  ASSERT_NE(source, nullptr);
  std::vector<BYTE> block = Saved(source);
  source->Release();
  Put32(block, kChargeRate, 30);
  Put32(block, kDischargeRate, 40);
  Put32(block, kElapsedSeconds, 5000);
  Put32(block, kAcLineStatus, 1);
  for (int rates = 0; rates < 2; ++rates) {
    testplatform::RemoveDeviceFile(RatePath());
    if (rates) StoreRates(111, 222);
    testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 50);
    IPlugin* plugin = dll_.Create();
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(LoadInto(plugin, block), S_OK);
    std::vector<BYTE> again = Saved(plugin);
    EXPECT_EQ(HeldRates(plugin), rates ? std::make_pair(111, 222) : std::make_pair(0, 0));
    EXPECT_EQ(contract::Get32(again, kElapsedSeconds), 0u);
    EXPECT_EQ(contract::Get32(again, kAcLineStatus), 1u) << "the stored power source";
    EXPECT_EQ(contract::Get32(again, kReferencePercent), 51u) << "external power: the fresh 50 plus 1";
    for (unsigned at = 0; at < kBlockSize; ++at) {
      if (at >= kChargeRate && at < kChargeRate + 8) continue;
      if (at >= kElapsedSeconds && at < kElapsedSeconds + 8) continue;
      ASSERT_EQ(again[at], block[at]) << "byte " << at;
    }
    Send(plugin, 0);
    again = Saved(plugin);
    EXPECT_EQ(contract::Get32(again, kAcLineStatus), 0u) << "the first event sees the battery";
    EXPECT_EQ(contract::Get32(again, kReferencePercent), 49u);
    EXPECT_EQ(plugin->Release(), 0u);
  }
}

// Restored paths are used as stored, a restored diagnostic flag logs, and a stream shorter than
// the block leaves the bytes it did not deliver as they were.
TEST_F(PersistBlock, WhatALoadTakesAsItIs) {
  IPlugin* source = Configured("<plugin/>");
  ASSERT_NE(source, nullptr);
  std::vector<BYTE> block = Saved(source);
  source->Release();
  const std::vector<BYTE> ipsm = Utf16("\\IPSM\\bg.bmp");
  std::copy(ipsm.begin(), ipsm.end(), block.begin() + kBackgroundPath);
  block[kDebug] = 1;
  testplatform::SetOsVersion(4, 20);
  IPlugin* plugin = dll_.Create();
  ASSERT_NE(plugin, nullptr);
  ASSERT_EQ(LoadInto(plugin, block), S_OK);
  EXPECT_EQ(TextAt(Saved(plugin), kBackgroundPath, kPathUnits), "\\IPSM\\bg.bmp") << "not rewritten by a Load";
  testplatform::RemoveDeviceFile("\\Storage\\verifmem.TXT");
  Send(plugin, 0);
  Send(plugin, 0);
  std::vector<uint8_t> log;
  ASSERT_TRUE(testplatform::ReadDeviceFile("\\Storage\\verifmem.TXT", &log)) << "the restored flag logs";
  EXPECT_EQ(std::count(log.begin(), log.end(), uint8_t('\n')), 2);

  Initialize(plugin, "<plugin height=\"77\"/>");
  const std::vector<BYTE> before = Saved(plugin);
  std::vector<BYTE> part(before.begin(), before.begin() + 100);
  Put32(part, kPercentX, 77);
  Put32(part, kHeight, 123);
  EXPECT_EQ(LoadInto(plugin, part), S_OK) << "a short stream";
  const std::vector<BYTE> after = Saved(plugin);
  EXPECT_EQ(contract::Get32(after, kPercentX), 77u);
  EXPECT_EQ(contract::Get32(after, kHeight), 123u);
  EXPECT_TRUE(std::equal(after.begin() + 100, after.end(), before.begin() + 100)) << "the rest as it was";
  EXPECT_EQ(plugin->Release(), 0u);
}

// A path of 254 units fills its field with the terminator last; a longer one never reaches the
// field after it.
TEST_F(PersistBlock, TextsStayInTheirFields) {
  const std::string fits = "\\Storage\\" + std::string(254 - 9, 'p');
  const std::string over = "\\Storage\\" + std::string(300, 'q');
  std::vector<BYTE> block = [&] {
    IPlugin* plugin = Configured("<plugin><skin selected=\"" + fits + "\" unselected=\"" + over + "\"/>" +
                                 "<time format=\"" + std::string(12, 'J') + "\"/></plugin>");
    if (!plugin) return std::vector<BYTE>();
    std::vector<BYTE> b = Saved(plugin);
    plugin->Release();
    return b;
  }();
  ASSERT_EQ(block.size(), size_t(kBlockSize));
  EXPECT_EQ(TextAt(block, kSkinSelectedPath, kPathUnits), fits);
  EXPECT_EQ(block[kSkinSelectedPath + 2 * 254], 0);
  EXPECT_EQ(block[kSkinSelectedPath + 2 * 254 + 1], 0);
  const std::string cut = TextAt(block, kSkinUnselectedPath, kPathUnits);
  EXPECT_LT(cut.size(), size_t(kPathUnits)) << "terminated within its field";
  EXPECT_EQ(contract::Get32(block, kSkinX), 0u) << "the field after it untouched";
  EXPECT_LT(TextAt(block, kFormat, kFormatUnits).size(), size_t(kFormatUnits));
  EXPECT_EQ(contract::Get32(block, kElapsedSeconds), 0u);
}

}  // namespace
}  // namespace conformance
