// The banded estimator as the layout switches it on: the estimate the texts and the information
// box show, the state file written only when a step was learned, the mode kept by a saved block,
// and the default left as it is.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "formats/rate_file_format.h"
#include "plugin/PluginZen.h"
#include "plugin_fixture.h"

namespace {

class BandedMode : public PluginDevice {
 protected:
  static std::string StateFile() { return simdev::HostPath(simdev::DocumentsFolder() + u"\\" + kBandedStateFileName); }
  static std::string RateFile() { return simdev::HostPath(simdev::DocumentsFolder() + u"\\" + kRateFileName); }

  static PluginZen* Configured(const char* estimator) {
    std::string layout = "<plugin refresh=\"600\" format=\"JHM\"";
    if (estimator) layout += std::string(" estimator=\"") + estimator + "\"";
    layout += "><time x=\"1\"/></plugin>";
    simdev::XmlError error;
    IXMLDOMNode* node = simdev::ParseXmlText(layout, &error);
    PluginZen* object = new PluginZen();
    EXPECT_EQ(object->Initialize(7, node, nullptr), S_OK);
    node->Release();
    return object;
  }
  static void Timer(PluginZen* object, DWORD percent) {
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, percent);
    HostEvent event = {};
    event.kind = HOST_EVENT_TIMER;
    object->OnEvent(&event);
  }
  static std::string TimeText(PluginZen* object) {
    HostEvent event = {};
    object->OnEvent(&event);
    return simdev::ToUtf8(std::u16string(object->State().m_timeText));
  }
  static HRESULT LevelsSeconds(PluginZen* object, DWORD levels, LONG* seconds) {
    IBatteryEstimate* estimate = nullptr;
    HRESULT hr = object->QueryInterface(IID_IBatteryEstimate, reinterpret_cast<void**>(&estimate));
    if (FAILED(hr)) return hr;
    hr = estimate->GetLevelsSeconds(levels, seconds);
    estimate->Release();
    return hr;
  }
  static std::vector<BYTE> Saved(PluginZen* object) {
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    EXPECT_EQ(static_cast<IPersistStream*>(object)->Save(stream, TRUE), S_OK);
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::vector<BYTE> block(kPersistBlockSize);
    ULONG read = 0;
    stream->Read(block.data(), kPersistBlockSize, &read);
    stream->Release();
    return block;
  }
  static PluginZen* Restored(const std::vector<BYTE>& block) {
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    stream->Write(block.data(), static_cast<ULONG>(block.size()), nullptr);
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    PluginZen* object = new PluginZen();
    EXPECT_EQ(static_cast<IPersistStream*>(object)->Load(stream), S_OK);
    stream->Release();
    return object;
  }
};

// Every 600 s: 80 % starts the run, 79 % the step clock, 78 % learns a step of 600 s. The default
// rule beside it measures 1200 s at the same event and writes the rate file.
TEST_F(BandedMode, TheLayoutSwitchesTheEstimateAndTheStateFileFollowsEachLearnedStep) {
  PluginZen* object = Configured("banded");
  Timer(object, 80);
  Timer(object, 79);
  EXPECT_FALSE(std::filesystem::exists(StateFile())) << "the first move only starts the step clock";
  EXPECT_EQ("------", TimeText(object));
  LONG seconds = 7;
  EXPECT_EQ(S_FALSE, LevelsSeconds(object, 10, &seconds));
  EXPECT_EQ(0, seconds);
  Timer(object, 78);
  EXPECT_EQ(kBandedStateSize, std::filesystem::file_size(StateFile()));
  EXPECT_EQ(1200, object->State().m_dischargeRate) << "the learned rates keep running";
  EXPECT_TRUE(std::filesystem::exists(RateFile()));
  EXPECT_EQ("0J13H0M", TimeText(object)) << "78 levels of 600 s";
  EXPECT_EQ(S_OK, LevelsSeconds(object, 10, &seconds));
  EXPECT_EQ(6000, seconds);
  Timer(object, 78);
  EXPECT_EQ(S_OK, LevelsSeconds(object, 10, &seconds));
  EXPECT_EQ(6000 - 600, seconds) << "600 s spent at 78 % come off";

  simdev::ClearMessageBoxes();
  HostEvent info = {};
  info.kind = HOST_EVENT_INFORMATION;
  object->OnEvent(&info);
  ASSERT_EQ(1u, simdev::MessageBoxes().size());
  const std::string box = simdev::ToUtf8(simdev::MessageBoxes()[0].text);
  // 46200 s left after 2400 s counted.
  EXPECT_NE(std::string::npos, box.find("Total : 0J13H30M")) << box;
  EXPECT_NE(std::string::npos, box.find("Battery : 0J16H40M")) << box;  // 100 levels of 600 s

  // The saved block keeps the mode; a Load without Initialize runs the banded
  // estimator from the state file at once.
  const std::vector<BYTE> block = Saved(object);
  EXPECT_EQ(1, block[kBlockEstimator]);
  object->Release();
  PluginZen* restored = Restored(block);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 78);
  EXPECT_EQ("0J13H0M", TimeText(restored));
  // Initialize again without the attribute: the interface still held answers no estimate.
  IBatteryEstimate* held = nullptr;
  ASSERT_EQ(S_OK, restored->QueryInterface(IID_IBatteryEstimate, reinterpret_cast<void**>(&held)));
  simdev::XmlError error;
  IXMLDOMNode* plain = simdev::ParseXmlText("<plugin refresh=\"600\"/>", &error);
  restored->Initialize(7, plain, nullptr);
  plain->Release();
  seconds = 7;
  EXPECT_EQ(S_FALSE, held->GetLevelsSeconds(10, &seconds));
  EXPECT_EQ(0, seconds);
  held->Release();
  restored->Release();
}

TEST_F(BandedMode, WithoutTheAttributeOrWithAnotherValueNothingChanges) {
  for (const char* estimator : {static_cast<const char*>(nullptr), "Banded", "default", ""}) {
    SCOPED_TRACE(estimator ? estimator : "(none)");
    std::filesystem::remove(StateFile());
    std::filesystem::remove(RateFile());
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
    PluginZen* object = Configured(estimator);
    for (DWORD percent : {80u, 79u, 78u}) Timer(object, percent);
    // The rate learned at 78 % (1200 s), averaged again at this event with 1800 s: 78 x 1500.
    EXPECT_EQ("1J8H30M", TimeText(object));
    EXPECT_FALSE(std::filesystem::exists(StateFile()));
    LONG seconds = 0;
    EXPECT_EQ(E_NOINTERFACE, LevelsSeconds(object, 10, &seconds));
    EXPECT_EQ(0, Saved(object)[kBlockEstimator]);
    object->Release();
  }
}

}  // namespace
