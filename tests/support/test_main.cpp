// The main of every test program: a listener fails any test that leaves GDI objects or DOM
// objects alive, so no test needs to opt in to the check.
#include <gtest/gtest.h>

#include <string>

#include "device_control.h"

namespace {

std::string Describe(const simdev::GdiCounts& c) {
  return "DCs " + std::to_string(c.dcs) + ", bitmaps " + std::to_string(c.bitmaps) + ", fonts " +
         std::to_string(c.fonts) + ", brushes " + std::to_string(c.brushes);
}

class LeakListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    gdi_ = simdev::LiveGdiObjects();
    dom_ = simdev::LiveXmlObjects();
  }

  // Runs before the result printer's OnTestEnd, so a leak shows as this test's failure.
  void OnTestEnd(const ::testing::TestInfo&) override {
    const simdev::GdiCounts gdi = simdev::LiveGdiObjects();
    EXPECT_TRUE(gdi == gdi_) << "GDI objects alive after the test: " << Describe(gdi) << "; before it: "
                             << Describe(gdi_);
    EXPECT_EQ(simdev::LiveXmlObjects(), dom_) << "DOM objects (nodes, lists, maps) alive after the test";
  }

 private:
  simdev::GdiCounts gdi_;
  int dom_ = 0;
};

// The power status is the device's, not a test's: each test starts from the one it booted with.
class BootPower : public ::testing::EmptyTestEventListener {
 public:
  BootPower() : booted_(simdev::PowerStatus()) {}
  void OnTestEnd(const ::testing::TestInfo&) override { simdev::SetPowerStatus(booted_); }

 private:
  SYSTEM_POWER_STATUS_EX2 booted_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeakListener);
  ::testing::UnitTest::GetInstance()->listeners().Append(new BootPower);
  return RUN_ALL_TESTS();
}
