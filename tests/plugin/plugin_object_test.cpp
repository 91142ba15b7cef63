// The plug-in object on its own: site handling, null out pointers, and Load from streams that
// fall short of a whole block.
#include "plugin_fixture.h"
#include "module/ClassFactory.h"
#include "plugin/module_count.h"
#include "module/module_entry.h"
#include "plugin/PluginZen.h"
#include "formats/plugin_class.h"
#include "support/bmp_file.h"
#include "support/host_file.h"

namespace {

using PluginObject = PluginDevice;

// Both sites write to one log, so the expected list fixes the order across them. Each site starts
// with the host's own count of 1. The first goes to 2 on the query and back to 1 on the release,
// while the second stays at 2 because the object still holds it.
TEST_F(PluginObject, SetSiteReleasesTheOldEnvironmentBeforeQueryingTheNew) {
  std::vector<std::string> log;
  CountingSite first(&log, "first"), second(&log, "second");
  PluginZen* object = new PluginZen();
  EXPECT_EQ(object->SetSite(nullptr), S_OK) << "no site, none held";
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(object->SetSite(&first), S_OK);
  EXPECT_EQ(object->SetSite(&second), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"first.query", "first.release", "second.query"}));
  EXPECT_EQ(first.refs(), 1u);
  EXPECT_EQ(second.refs(), 2u);

  IUnknown* got = nullptr;
  // GetSite has to hand out a counted reference. The second site goes from 2 to 3 here, to 2 with
  // the Release, and to 1 with SetSite(NULL), which is the count checked below.
  EXPECT_EQ(object->GetSite(IID_IUnknown, reinterpret_cast<void**>(&got)), S_OK);
  EXPECT_EQ(got, static_cast<IUnknown*>(&second));
  got->Release();
  EXPECT_EQ(object->SetSite(nullptr), S_OK);
  EXPECT_EQ(second.refs(), 1u);
  // The value 0x1 is a marker that is compared and never followed. After the failure the caller's
  // pointer keeps its old value, so a caller must go by the result and not by a null pointer.
  got = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(object->GetSite(IID_IUnknown, reinterpret_cast<void**>(&got)), E_FAIL);
  EXPECT_EQ(got, reinterpret_cast<IUnknown*>(0x1)) << "nothing written without an environment";
  object->Release();
}

// The last constructor argument makes the site refuse the environment interface. A refused query
// adds no reference, so the count stays at the host's 1 and the object has nothing to give back
// later.
TEST_F(PluginObject, ASiteWithoutTheEnvironmentLeavesNoneHeld) {
  std::vector<std::string> log;
  CountingSite refusing(&log, "refusing", false);
  PluginZen* object = new PluginZen();
  EXPECT_EQ(object->SetSite(&refusing), E_NOINTERFACE) << "the site's own answer";
  EXPECT_EQ(object->Site(), nullptr);
  EXPECT_EQ(refusing.refs(), 1u);
  object->Release();
}

// A host that releases the object while it still holds an environment gets that reference back;
// one that called SetSite(NULL) first sees no second release.
TEST_F(PluginObject, DestructionGivesBackTheEnvironment) {
  // Both rounds must end with the same log. In one the release comes from SetSite(NULL), in the
  // other from the object's own destruction, and a second release would show as a third entry and
  // a count of 0.
  for (bool clearedFirst : {false, true}) {
    std::vector<std::string> log;
    CountingSite site(&log, "site");
    PluginZen* object = new PluginZen();
    ASSERT_EQ(object->SetSite(&site), S_OK);
    if (clearedFirst) object->SetSite(nullptr);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(site.refs(), 1u) << (clearedFirst ? "after SetSite(NULL)" : "released while holding it");
    EXPECT_EQ(log, (std::vector<std::string>{"site.query", "site.release"}));
  }
}

TEST_F(PluginObject, ConstructionAndDestructionMoveTheModuleCount) {
  // The count is shared by the whole process, so it is compared with its value at the start and
  // not with zero.
  const LONG before = g_moduleCount;
  PluginZen* object = new PluginZen();
  EXPECT_EQ(g_moduleCount, before + 1);
  // A new object already carries the reference of whoever made it, so one Release without any
  // AddRef destroys it.
  EXPECT_EQ(object->State().m_refCount, 1);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(g_moduleCount, before);
}

// Every method with an out pointer answers E_POINTER for a null one and writes nothing.
TEST_F(PluginObject, NullOutPointersAreRefused) {
  std::vector<std::string> log;
  CountingSite site(&log, "site");
  PluginZen* object = new PluginZen();
  IPersistStream* persist = static_cast<IPersistStream*>(object);
  ClassFactory* factory = new ClassFactory();
  // Taken once the object and the factory exist, so that an object left behind by CreateInstance
  // or ModuleGetClassObject would show as a difference.
  const LONG count = g_moduleCount;

  EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(persist->QueryInterface(IID_IPersist, nullptr), E_POINTER);
  EXPECT_EQ(object->GetSite(IID_IUnknown, nullptr), E_POINTER);
  // GetSite is tried in both states because they lead to different answers: without an environment
  // a valid pointer gets E_FAIL, and with one a null passed on to the site would be written
  // through, since CountingSite does not check it.
  object->SetSite(&site);
  EXPECT_EQ(object->GetSite(IID_IUnknown, nullptr), E_POINTER) << "with an environment too";
  EXPECT_EQ(object->GetHeight(nullptr), E_POINTER);
  EXPECT_EQ(object->GetSelectability(nullptr), E_POINTER);
  EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
  EXPECT_EQ(persist->GetSizeMax(nullptr), E_POINTER);
  EXPECT_EQ(persist->Load(nullptr), E_POINTER);
  EXPECT_EQ(persist->Save(nullptr, TRUE), E_POINTER);
  EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(ModuleGetClassObject(CLSID_PluginZen, IID_IClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(g_moduleCount, count) << "no object made on the way";
  EXPECT_EQ(object->State().m_refCount, 1) << "no reference taken";
  EXPECT_EQ(site.refs(), 2u);

  factory->Release();
  object->Release();
}

TEST_F(PluginObject, PlainAnswers) {
  PluginZen* object = new PluginZen();
  IPersistStream* persist = static_cast<IPersistStream*>(object);
  // Neither TRUE nor FALSE, so an answer that was not written would show. The size below starts
  // with all 64 bits set for the same reason.
  BOOL selectable = 7;
  EXPECT_EQ(object->GetSelectability(&selectable), S_OK);
  EXPECT_EQ(selectable, TRUE);
  CLSID clsid = {};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, CLSID_PluginZen));
  ULARGE_INTEGER size;
  size.QuadPart = ~0ull;
  EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 0u);
  // The first two arguments matter to Read alone. For Write the result decides: success keeps the
  // bytes in written, a failure refuses them.
  ScriptedStream sink(0, 0, S_OK);
  EXPECT_EQ(persist->Save(&sink, TRUE), S_OK);
  EXPECT_EQ(sink.written.size(), static_cast<size_t>(kPersistBlockSize));
  EXPECT_EQ(persist->IsDirty(), S_OK) << "still counts as changed right after Save";
  ScriptedStream failing(0, 0, STG_E_WRITEFAULT);
  EXPECT_EQ(persist->Save(&failing, FALSE), S_OK) << "a failing write is not reported";
  object->Release();
}

// Load before any Initialize: what the stream does not deliver comes from construction, and
// every text ends within its capacity whatever the stream sent.
TEST_F(PluginObject, LoadKeepsWhatTheStreamDoesNotDeliver) {
  struct Case {
    const char* what;
    ULONG delivered;
    HRESULT result;
  } cases[] = {
      {"a failing stream delivering nothing", 0, STG_E_READFAULT},
      {"an empty stream", 0, S_OK},
      {"part of the numbers", 30, S_OK},
      {"into the middle of the first path, then a failure", 300, STG_E_READFAULT},
      {"all but the last byte", kPersistBlockSize - 1, S_OK},
      {"the whole block, no terminator anywhere", kPersistBlockSize, S_OK},
  };
  // The baseline is a default state put through the same block writer as the loaded one, so the
  // two can be compared byte by byte at the offsets the stream uses.
  const PluginState constructed;
  const std::vector<BYTE> initial = BlockOf(constructed);
  for (const Case& c : cases) {
    // A fresh object for each case, so that nothing delivered in an earlier case can pass for a
    // construction value.
    PluginZen* object = new PluginZen();
    // The fill byte is not zero, so the stream never brings a terminator and any that is found was
    // put there by the object.
    ScriptedStream stream(c.delivered, 0x41, c.result);
    EXPECT_EQ(static_cast<IPersistStream*>(object)->Load(&stream), S_OK) << c.what;
    const PluginState& s = object->State();
    const std::vector<BYTE> loaded = BlockOf(s);
    for (unsigned i = 0; i < kPersistBlockSize; ++i) {
      if (IsTrackingByte(i)) continue;
      // Texts that the stream filled to the end are cut to keep their terminator.
      if (i < c.delivered) continue;
      ASSERT_EQ(loaded[i], initial[i]) << c.what << ": byte " << i << " not delivered";
    }
    for (const WCHAR* text : {s.m_format, s.m_skinSelectedPath, s.m_skinUnselectedPath, s.m_stateSelectedPath,
                              s.m_stateUnselectedPath, s.m_backgroundPath, s.m_backgroundPathCopy}) {
      // The loop variable is a bare pointer and no longer knows its array's size, so the capacity
      // is chosen by comparing addresses.
      const unsigned capacity =
          text == s.m_format ? kFormatCapacity : text == s.m_backgroundPathCopy ? kPathCopyCapacity : kPathCapacity;
      EXPECT_EQ(text[capacity - 1], 0) << c.what;
    }
    if (c.delivered == kPersistBlockSize) {
      EXPECT_EQ(s.m_showPercent, 0x41414141) << c.what;
      // The text fills all but the last unit, so the cut costs one character and no more.
      EXPECT_EQ(std::u16string(s.m_skinSelectedPath).size(), kPathCapacity - 1u) << c.what;
    }
    // These three hold in all cases, even when the whole block arrived as 0x41 bytes, so a saved
    // block cannot bring them back.
    EXPECT_EQ(s.m_elapsedSeconds, 0) << c.what;
    EXPECT_EQ(s.m_timerArmed, 0) << c.what;
    EXPECT_EQ(s.m_reloadBackground, 1) << c.what;
    object->Release();
  }
}

// The construction values of the fields that Initialize leaves alone, as a Load before it sees them.
TEST_F(PluginObject, ConstructionGivesTheFieldsInitializeLeaves) {
  PluginZen* object = new PluginZen();
  const PluginState& s = object->State();
  EXPECT_EQ(s.m_timerArmed, 0);
  EXPECT_EQ(s.m_reloadBackground, 1);
  EXPECT_EQ(s.m_showBackground, 0);
  EXPECT_EQ(s.m_backgroundPath[0], 0);
  EXPECT_EQ(s.m_backgroundPathCopy[0], 0);
  EXPECT_EQ(s.m_marginLeft, 0);
  EXPECT_EQ(s.m_marginRight, 0);
  EXPECT_EQ(std::u16string(s.m_format), u"JHM");
  EXPECT_EQ(object->Site(), nullptr);
  object->Release();
}

TEST_F(PluginObject, FactoryRefusalsLeaveNothingAlive) {
  const LONG before = g_moduleCount;
  ClassFactory* factory = new ClassFactory();
  struct Case {
    const char* what;
    IUnknown* outer;
    const IID* iid;
    HRESULT result;
  } cases[] = {
      {"aggregation", reinterpret_cast<IUnknown*>(0x10), &IID_IUnknown, CLASS_E_NOAGGREGATION},
      {"an interface the object refuses", nullptr, &IID_IClassFactory, E_NOINTERFACE},
      {"the stream interface", nullptr, &IID_IStream, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    // Unlike GetSite without an environment, the factory must overwrite the marker with null when
    // it refuses. The outer pointer 0x10 is no real object either, so aggregation has to be
    // refused without calling it.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(c.outer, *c.iid, &out), c.result) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    // The starting count was taken before the factory was made, so this also shows that a living
    // factory is not counted. An object made for a refused interface must already be gone.
    EXPECT_EQ(g_moduleCount, before) << c.what;
  }
  EXPECT_EQ(factory->Release(), 0u);
}

}  // namespace

namespace {

// What the top-left pixel of a painted frame is, after a paint of the object into it.
COLORREF PaintedCorner(PluginZen& object) {
  // The pictures used here have one colour each, so a single pixel tells which one was painted. It
  // must be read before the screen is deleted.
  HDC screen = simdev::CreateScreenDC(40, 40);
  HostEvent paint = {HOST_EVENT_PAINT, screen, FALSE, {0, 0, 40, 40}};
  object.OnEvent(&paint);
  const COLORREF corner = GetPixel(screen, 0, 0);
  simdev::DeleteScreenDC(screen);
  return corner;
}

// The path goes into the markup as it is, so it must hold no quote, ampersand or angle bracket. A
// failed ASSERT_NE leaves this helper but not the test that called it.
void InitializeWithBackground(PluginZen& object, const std::string& path) {
  IXMLDOMNode* node = simdev::ParseXmlText("<p bgimage=\"" + path + "\"/>", nullptr);
  ASSERT_NE(node, nullptr);
  object.Initialize(0, node, nullptr);
  node->Release();
}

TEST_F(PluginObject, ASecondInitializeWithANewBackgroundPaintsTheNewPicture) {
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), green = RGB(0, 255, 0);
  std::filesystem::create_directories(simdev::HostPath(u"\\Storage\\Skins"));
  testkit::WriteHostFile(simdev::HostPath(u"\\Storage\\Skins\\red.bmp"), testkit::BmpFile(8, 8, testkit::Solid(red)));
  testkit::WriteHostFile(simdev::HostPath(u"\\Storage\\Skins\\blue.bmp"), testkit::BmpFile(8, 8, testkit::Solid(blue)));
  PluginZen* object = new PluginZen();
  InitializeWithBackground(*object, "\\Storage\\Skins\\red.bmp");
  EXPECT_EQ(PaintedCorner(*object), red);
  InitializeWithBackground(*object, "\\Storage\\Skins\\blue.bmp");
  EXPECT_EQ(PaintedCorner(*object), blue) << "the new picture is loaded";
  // The same path again loads nothing: the picture in memory stays, whatever the file holds now.
  testkit::WriteHostFile(simdev::HostPath(u"\\Storage\\Skins\\blue.bmp"), testkit::BmpFile(8, 8, testkit::Solid(green)));
  // The file is green by now while the picture in memory is blue, so the corner's colour tells a
  // reload from a kept picture.
  InitializeWithBackground(*object, "\\Storage\\Skins\\blue.bmp");
  EXPECT_EQ(PaintedCorner(*object), blue) << "nothing is loaded again";
  object->Release();
}

}  // namespace
