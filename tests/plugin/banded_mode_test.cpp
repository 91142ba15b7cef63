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

  // The block keeps nothing of the mode: its reserved bytes are as a default object's.
  const std::vector<BYTE> block = Saved(object);
  for (unsigned i = 0; i < kBlockReservedSize; ++i) EXPECT_EQ(0, block[kBlockReserved + i]) << i;
  object->Release();
}

// The mode comes from the last Initialize alone: a Load neither switches it nor keeps it in the
// block, whose reserved bytes travel through Load and Save unread.
TEST_F(BandedMode, TheReservedBytesAreCarriedAndTheModeIsInitializesAlone) {
  PluginZen* learner = Configured("banded");
  for (DWORD percent : {80u, 79u, 78u}) Timer(learner, percent);
  std::vector<BYTE> block = Saved(learner);
  learner->Release();
  const BYTE marks[kBlockReservedSize] = {0x01, 0x5A, 0xA5};
  for (unsigned i = 0; i < kBlockReservedSize; ++i) block[kBlockReserved + i] = marks[i];
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 78);

  // Never initialized: the learned rates' estimate (78 x 1200 s), however the bytes are set.
  PluginZen* restored = Restored(block);
  EXPECT_EQ("1J2H0M", TimeText(restored));
  LONG seconds = 7;
  EXPECT_EQ(S_FALSE, LevelsSeconds(restored, 10, &seconds)) << "the bytes switch nothing on";
  EXPECT_EQ(0, seconds);
  std::vector<BYTE> again = Saved(restored);
  for (unsigned i = 0; i < kBlockReservedSize; ++i) EXPECT_EQ(marks[i], again[kBlockReserved + i]) << i;

  // Initialize switches the mode on and leaves the bytes as they were.
  simdev::XmlError error;
  IXMLDOMNode* banded = simdev::ParseXmlText("<plugin refresh=\"600\" estimator=\"banded\"/>", &error);
  restored->Initialize(7, banded, nullptr);
  banded->Release();
  again = Saved(restored);
  for (unsigned i = 0; i < kBlockReservedSize; ++i) EXPECT_EQ(marks[i], again[kBlockReserved + i]) << i;
  EXPECT_EQ(S_OK, LevelsSeconds(restored, 10, &seconds));

  // A Load of a block whose bytes are all 0 keeps the mode the Initialize set.
  std::vector<BYTE> zeros = block;
  for (unsigned i = 0; i < kBlockReservedSize; ++i) zeros[kBlockReserved + i] = 0;
  IStream* stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  stream->Write(zeros.data(), static_cast<ULONG>(zeros.size()), nullptr);
  LARGE_INTEGER zero = {};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(S_OK, static_cast<IPersistStream*>(restored)->Load(stream));
  stream->Release();
  EXPECT_EQ(S_OK, LevelsSeconds(restored, 10, &seconds));
  EXPECT_EQ("0J13H0M", TimeText(restored)) << "78 levels of 600 s from the state file";
  again = Saved(restored);
  for (unsigned i = 0; i < kBlockReservedSize; ++i) EXPECT_EQ(0, again[kBlockReserved + i]) << i;
  restored->Release();
}

// The estimate interface is answered for the object's whole life, in either mode, so a held
// pointer keeps answering its own identifier; without the banded mode it estimates nothing.
TEST_F(BandedMode, TheEstimateInterfaceIsAnsweredInBothModes) {
  PluginZen* object = Configured("banded");
  for (DWORD percent : {80u, 79u, 78u}) Timer(object, percent);
  IBatteryEstimate* held = nullptr;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IBatteryEstimate, reinterpret_cast<void**>(&held)));
  LONG seconds = 0;
  EXPECT_EQ(S_OK, held->GetLevelsSeconds(10, &seconds));
  EXPECT_EQ(6000, seconds);

  simdev::XmlError error;
  IXMLDOMNode* plain = simdev::ParseXmlText("<plugin refresh=\"600\"/>", &error);
  object->Initialize(7, plain, nullptr);
  plain->Release();
  seconds = 7;
  EXPECT_EQ(S_FALSE, held->GetLevelsSeconds(10, &seconds));
  EXPECT_EQ(0, seconds);
  IBatteryEstimate* again = nullptr;
  EXPECT_EQ(S_OK, held->QueryInterface(IID_IBatteryEstimate, reinterpret_cast<void**>(&again)));
  EXPECT_EQ(held, again);
  if (again) again->Release();
  IUnknown* unknown = nullptr;
  ASSERT_EQ(S_OK, held->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
  EXPECT_EQ(static_cast<IUnknown*>(static_cast<IHostPlugin*>(object)), unknown);
  unknown->Release();
  held->Release();
  object->Release();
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
    LONG seconds = 7;
    EXPECT_EQ(S_FALSE, LevelsSeconds(object, 10, &seconds));
    EXPECT_EQ(0, seconds);
    object->Release();
  }
}

}  // namespace
