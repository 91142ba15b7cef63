// The whole home-screen cycle (create, Initialize, paint, timer, information, Save, Load) with one
// device call failing, as SQLite's countdown does it: the Nth call of a kind fails, for every N up
// to the number of such calls the cycle makes. Nothing may crash or leak, the stored rates stay
// whole, and the plug-in says nothing it would not say anyway.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "conformance/home_screen.h"
#include "device_control.h"
#include "fault_injection.h"
#include "formats/rate_file_format.h"
#include "support/bmp_file.h"
#include "support/host_file.h"

namespace {

const char kLayout[] =
    "<plugin refresh=\"30\" height=\"44\" bgimage=\"\\Storage\\Zendrel\\bg.bmp\" format=\"JHM\">\n"
    "  <skin selected=\"\\Storage\\Zendrel\\gauge.bmp\" unselected=\"\\Storage\\Zendrel\\gauge.bmp\" x=\"4\" y=\"6\"/>\n"
    "  <state selected=\"\\Storage\\Zendrel\\state.bmp\" unselected=\"\\Storage\\Zendrel\\state.bmp\" x=\"60\"/>\n"
    "  <percent x=\"90\" y=\"4\" font-size=\"14\"/>\n"
    "  <time x=\"90\" y=\"24\" font-size=\"12\"/>\n"
    "</plugin>\n";

const std::vector<uint8_t> kStoredRates = {0x10, 0, 0, 0, 0x2C, 0x01, 0, 0};  // 16 and 300

struct Kind {
  const char* name;
  uint32_t mask;
};

const Kind kKinds[] = {
    {"allocation", simdev::kFaultAllocation}, {"file open", simdev::kFaultFileOpen},
    {"file read", simdev::kFaultFileRead},    {"file write", simdev::kFaultFileWrite},
    {"file name", simdev::kFaultFileName},    {"GDI object", simdev::kFaultGdiObject},
    {"DIB section", simdev::kFaultDibSection}, {"DOM call", simdev::kFaultDomCall},
};

// Whether nothrow allocations come from the device's heap here: a memory checker (valgrind) puts
// its own allocator in its place, and then the allocation kind has nothing to count.
bool DeviceHeapInPlace() {
  simdev::FailNthCall(simdev::kFaultAllocation, 0);
  char* probe = new (std::nothrow) char[1];
  simdev::ClearFaults();
  delete[] probe;
  return probe == nullptr;
}

using contract::IPlugin;

class FaultCycle : public conformance::HomeScreen {
 protected:
  FaultCycle() {
    area_ = "e2e";
    height_ = 44;
  }
  void SetUp() override {
    HomeScreen::SetUp();
    const std::string skin = "\\Storage\\Zendrel\\";
    testplatform::WriteDeviceFile(skin + "bg.bmp", testkit::BmpFile(176, 44, testkit::Solid(RGB(0, 0, 255))));
    testplatform::WriteDeviceFile(skin + "gauge.bmp", testkit::BmpFile(40, 20, testkit::Solid(RGB(255, 0, 0))));
    testplatform::WriteDeviceFile(skin + "state.bmp", testkit::BmpFile(16, 32, testkit::Solid(RGB(0, 255, 0))));
  }
  void TearDown() override {
    simdev::ClearFaults();
    HomeScreen::TearDown();
  }

  std::string HostRatePath() const { return simdev::HostPath(simdev::DocumentsFolder() + u"\\" + kRateFileName); }
  std::string HostPendingPath() const { return simdev::HostPath(simdev::DocumentsFolder() + u"\\Zendrel.new"); }

  // What the next start would read: the rate file, or the successor a failed move left beside it.
  std::vector<uint8_t> StoredRates() const {
    if (std::filesystem::exists(HostRatePath())) return testkit::ReadHostBytes(HostRatePath());
    return testkit::ReadHostBytes(HostPendingPath());
  }

  void Reset() {
    std::filesystem::remove(HostPendingPath());
    testkit::WriteHostFile(HostRatePath(), kStoredRates);
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
    testplatform::ClearMessageBoxes();
    testplatform::ClearDebugTexts();
  }

  // One session and a restart from its saved block. Every answer the contract fixes is checked;
  // a refusal by the factory or the stream ends the session there, as a host would.
  void Cycle(IXMLDOMNode* layout, const std::string& where) {
    conformance::Site site;
    IClassFactory* factory = nullptr;
    if (dll_.getClassObject(contract::kClassId, contract::kIidClassFactory, reinterpret_cast<void**>(&factory)) !=
        S_OK) {
      return;
    }
    IPlugin* plugin = nullptr;
    factory->CreateInstance(nullptr, contract::kIidHostPlugin, reinterpret_cast<void**>(&plugin));
    if (!plugin) {
      factory->Release();
      return;
    }
    EXPECT_EQ(plugin->SetSite(&site), S_OK) << where;
    EXPECT_EQ(plugin->Initialize(7, layout, nullptr), S_OK) << where;
    EXPECT_EQ(Send(plugin, contract::kPaint), S_OK) << where;
    EXPECT_EQ(Send(plugin, contract::kTimer), S_OK) << where;
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 78);  // two steps down: a rate is learned
    EXPECT_EQ(Send(plugin, contract::kPaint), S_OK) << where;
    EXPECT_EQ(Send(plugin, contract::kInformation), S_OK) << where;

    IPersistStream* persist = nullptr;
    plugin->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    IStream* stream = nullptr;
    if (persist && CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK) {
      if (persist->Save(stream, TRUE) == S_OK) {
        IPlugin* second = nullptr;
        factory->CreateInstance(nullptr, contract::kIidHostPlugin, reinterpret_cast<void**>(&second));
        IPersistStream* secondPersist = nullptr;
        if (second && second->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&secondPersist)) == S_OK) {
          LARGE_INTEGER start = {};
          stream->Seek(start, STREAM_SEEK_SET, nullptr);
          EXPECT_EQ(second->SetSite(&site), S_OK) << where;
          EXPECT_EQ(secondPersist->Load(stream), S_OK) << where;
          EXPECT_EQ(Send(second, contract::kPaint), S_OK) << where;
          secondPersist->Release();
        }
        if (second) {
          EXPECT_EQ(second->Release(), 0u) << where;
        }
      }
      stream->Release();
    }
    if (persist) persist->Release();
    EXPECT_EQ(plugin->Release(), 0u) << where;
    factory->Release();
    EXPECT_EQ(site.refs, 1u) << where << ": the environment was not given back";
  }
};

TEST_F(FaultCycle, EveryCallOfEveryKindFailingInTurn) {
  std::string error;
  IXMLDOMNode* layout = testplatform::DomFromXml(kLayout, &error);
  ASSERT_NE(layout, nullptr) << error;
  const long gdiBefore = testplatform::LiveGdiObjects();
  const int domBefore = simdev::LiveXmlObjects();

  // The cycle without a fault: what it stores, and how many calls of each kind it makes.
  Reset();
  simdev::FailNthCall(simdev::kFaultAllKinds, UINT64_MAX);
  Cycle(layout, "without a fault");
  simdev::ClearFaults();
  const std::vector<uint8_t> learned = StoredRates();
  ASSERT_EQ(learned.size(), 8u);
  ASSERT_NE(learned, kStoredRates) << "the cycle learns a rate";
  const size_t boxes = testplatform::MessageBoxes().size();

  int positions = 0;
  for (const Kind& kind : kKinds) {
    if (kind.mask == simdev::kFaultAllocation && !DeviceHeapInPlace()) {
      std::printf("allocation: another allocator is in place, not counted\n");
      continue;
    }
    Reset();
    simdev::FailNthCall(kind.mask, UINT64_MAX);
    Cycle(layout, kind.name);
    const uint64_t calls = simdev::FaultCallsSeen();
    simdev::ClearFaults();
    EXPECT_GT(calls, 0u) << "the cycle makes no " << kind.name << " call";
    std::printf("%s: %llu calls, each failed in turn\n", kind.name, static_cast<unsigned long long>(calls));
    for (uint64_t n = 0; n < calls; ++n) {
      const std::string where = std::string(kind.name) + " call " + std::to_string(n) + " of " + std::to_string(calls);
      Reset();
      simdev::FailNthCall(kind.mask, n);
      Cycle(layout, where);
      const uint64_t injected = simdev::FaultsInjected();
      simdev::ClearFaults();
      EXPECT_EQ(injected, 1u) << where;
      ASSERT_EQ(testplatform::LiveGdiObjects(), gdiBefore) << where << ": GDI objects left alive";
      ASSERT_EQ(simdev::LiveXmlObjects(), domBefore) << where << ": DOM objects left alive";
      EXPECT_EQ(dll_.canUnloadNow(), S_OK) << where << ": an object or lock outlived the cycle";
      // A fault may change what is learned (a failed read starts from no rate, a failed DOM call
      // leaves the default period), but the file stays whole and the charge rate, which this
      // cycle never learns, survives.
      const std::vector<uint8_t> stored = StoredRates();
      ASSERT_EQ(stored.size(), 8u) << where << ": the stored rates were damaged";
      EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 4, kStoredRates.begin()))
          << where << ": the stored charge rate was lost";
      EXPECT_LE(testplatform::MessageBoxes().size(), boxes) << where << ": a message box the contract does not make";
      EXPECT_TRUE(testplatform::DebugTexts().empty()) << where << ": " << testplatform::DebugTexts().front();
      ++positions;
    }
  }
  layout->Release();
  std::printf("fault positions run: %d\n", positions);
}

}  // namespace
