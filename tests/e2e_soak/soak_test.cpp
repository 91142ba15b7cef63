// The soak's short form: enough timer-and-paint cycles to pass a whole discharge and charge of
// the power status twice, with the GDI objects constant and the heap flat.
#include <gtest/gtest.h>

#include "../soak/soak_cycle.h"
#include "support/fresh_device_root.h"

namespace {

TEST(Soak, GdiObjectsAndHeapStayFlat) {
  UseFreshDeviceRoot("soak");
  const soak::Result result = soak::Run(std::string(ZEN_SOURCE_DIR) + "/examples", 16000, 1000, 2000, nullptr);
  ASSERT_TRUE(result.error.empty()) << result.error;
  ASSERT_EQ(result.samples.size(), 9u);
  EXPECT_TRUE(result.GdiConstant()) << "DCs " << result.samples.front().gdi.dcs << " -> "
                                    << result.samples.back().gdi.dcs << ", bitmaps "
                                    << result.samples.front().gdi.bitmaps << " -> " << result.samples.back().gdi.bitmaps;
  EXPECT_LE(result.HeapGrowth(), 64 * 1024) << "heap grew by " << result.HeapGrowth() << " bytes";
}

}  // namespace
