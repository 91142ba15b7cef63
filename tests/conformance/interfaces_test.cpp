// The object's interfaces: which identifiers it answers and with which part, the one reference
// count behind them, COM's query rules over the object's whole life, the site and the small
// methods of both parts.
#include "home_screen.h"

namespace conformance {
namespace {

using namespace contract;
using Interfaces = HomeScreen;

IID Altered(const IID& iid, int byte) {
  IID other = iid;
  reinterpret_cast<BYTE*>(&other)[byte] ^= 0x01;
  return other;
}

template <typename T>
T* Query(IUnknown* through, const IID& iid) {
  void* out = nullptr;
  return through->QueryInterface(iid, &out) == S_OK ? static_cast<T*>(out) : nullptr;
}

// The five identifiers of the object's fixed list and the banded estimate, the one addition; an
// identifier that differs from an answered one in any byte is refused.
TEST_F(Interfaces, EachIdentifierIsAnsweredByItsPart) {
  IPlugin* plugin = dll_.Create();
  ASSERT_NE(plugin, nullptr);
  IPersistStream* persist = Query<IPersistStream>(plugin, kIidPersistStream);
  IUnknown* estimate = Query<IUnknown>(plugin, kIidBatteryEstimate);
  ASSERT_NE(persist, nullptr);
  ASSERT_NE(estimate, nullptr) << "the banded estimate is answered in the default mode too";
  void* hostPart = plugin;
  void* persistPart = persist;
  void* estimatePart = estimate;
  EXPECT_NE(hostPart, persistPart);

  const IID lastByte = Altered(kIidHostPlugin, 15);
  const IID firstByte = Altered(kIidPersistStream, 0);
  const IID middleByte = Altered(kIidUnknown, 8);
  const IID estimateByte = Altered(kIidBatteryEstimate, 4);
  struct Case {
    const char* what;
    const IID* iid;
    void* answer;  // null: refused
  } cases[] = {
      {"IUnknown", &kIidUnknown, hostPart},
      {"IObjectWithSite", &kIidObjectWithSite, hostPart},
      {"IHostPlugin", &kIidHostPlugin, hostPart},
      {"IPersist", &kIidPersist, persistPart},
      {"IPersistStream", &kIidPersistStream, persistPart},
      {"IBatteryEstimate", &kIidBatteryEstimate, estimatePart},
      {"IHostEnvironment", &kIidHostEnvironment, nullptr},
      {"IClassFactory", &kIidClassFactory, nullptr},
      {"IHostPlugin with its last byte changed", &lastByte, nullptr},
      {"IPersistStream with its first byte changed", &firstByte, nullptr},
      {"IUnknown with a middle byte changed", &middleByte, nullptr},
      {"IBatteryEstimate with a byte changed", &estimateByte, nullptr},
  };
  // Three references are held now: the creator's and two queries'.
  IUnknown* parts[] = {plugin, persist, estimate};
  const char* partNames[] = {" through the host part", " through the persistence part", " through the estimate"};
  for (const Case& c : cases) {
    for (int p = 0; p < 3; ++p) {
      void* out = reinterpret_cast<void*>(0x1);
      const HRESULT hr = parts[p]->QueryInterface(*c.iid, &out);
      EXPECT_EQ(hr, c.answer ? S_OK : E_NOINTERFACE) << c.what << partNames[p];
      EXPECT_EQ(out, c.answer) << c.what << partNames[p];
      if (c.answer) {
        EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 3u) << c.what << partNames[p];
      }
      EXPECT_EQ(plugin->AddRef(), 4u) << c.what << partNames[p] << ": the count after the query";
      plugin->Release();
    }
  }
  estimate->Release();
  persist->Release();
  EXPECT_EQ(plugin->Release(), 0u);
}

TEST_F(Interfaces, OneCountBehindEveryPart) {
  ASSERT_EQ(dll_.canUnloadNow(), S_OK);
  IPlugin* plugin = dll_.Create();
  ASSERT_NE(plugin, nullptr);
  IPersistStream* persist = Query<IPersistStream>(plugin, kIidPersist);
  ASSERT_NE(persist, nullptr);
  EXPECT_EQ(persist->AddRef(), 3u);
  EXPECT_EQ(plugin->AddRef(), 4u);
  EXPECT_EQ(persist->Release(), 3u);
  EXPECT_EQ(plugin->Release(), 2u);
  EXPECT_EQ(persist->Release(), 1u);
  EXPECT_EQ(dll_.canUnloadNow(), S_FALSE) << "the object keeps the module";
  EXPECT_EQ(plugin->Release(), 0u) << "from 1 to 0: destroyed";
  EXPECT_EQ(dll_.canUnloadNow(), S_OK);
}

// A pointer once given stays answered for the object's life, whatever a later Initialize chose:
// the estimate answers its own identifier after the layout switched the banded mode on and off.
TEST_F(Interfaces, TheSetOfInterfacesNeverChanges) {
  StoreRates(0, 600);
  IPlugin* plugin = Configured("<plugin estimator=\"banded\"/>");
  ASSERT_NE(plugin, nullptr);
  contract::IEstimate* estimate = Query<contract::IEstimate>(plugin, kIidBatteryEstimate);
  ASSERT_NE(estimate, nullptr) << "banded";
  for (const char* layout : {"<plugin/>", "<plugin estimator=\"banded\"/>", "<plugin estimator=\"other\"/>"}) {
    Initialize(plugin, layout);
    IUnknown* again = Query<IUnknown>(estimate, kIidBatteryEstimate);
    EXPECT_EQ(again, static_cast<IUnknown*>(estimate)) << "reflexive after " << layout;
    if (again) again->Release();
    IUnknown* identity = Query<IUnknown>(estimate, kIidUnknown);
    EXPECT_EQ(identity, static_cast<IUnknown*>(plugin)) << "one identity after " << layout;
    if (identity) identity->Release();
    IUnknown* back = Query<IUnknown>(plugin, kIidBatteryEstimate);
    EXPECT_EQ(back, static_cast<IUnknown*>(estimate)) << "symmetric after " << layout;
    if (back) back->Release();
  }
  // The layout of the last Initialize did not name the banded mode: no estimate beyond the text.
  LONG seconds = 12345;
  EXPECT_EQ(estimate->GetLevelsSeconds(10, &seconds), S_FALSE);
  EXPECT_EQ(seconds, 0);
  estimate->Release();
  EXPECT_EQ(plugin->Release(), 0u);
}

TEST_F(Interfaces, TheEstimateOfTheDefaultModeIsNone) {
  StoreRates(0, 600);
  IPlugin* plugin = Configured("<plugin><time format=\"JHM\"/></plugin>");
  ASSERT_NE(plugin, nullptr);
  Send(plugin, kTimer);
  contract::IEstimate* estimate = Query<contract::IEstimate>(plugin, kIidBatteryEstimate);
  ASSERT_NE(estimate, nullptr);
  LONG seconds = 12345;
  EXPECT_EQ(estimate->GetLevelsSeconds(10, &seconds), S_FALSE);
  EXPECT_EQ(seconds, 0);
  estimate->Release();
  EXPECT_EQ(plugin->Release(), 0u);
}

// The site: queried for the environment, which alone is kept; released by the next SetSite, by
// SetSite without a site and by the object's destruction.
TEST_F(Interfaces, TheSiteIsQueriedKeptAndGivenBack) {
  IPlugin* plugin = dll_.Create();
  ASSERT_NE(plugin, nullptr);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(plugin->GetSite(kIidHostEnvironment, &out), E_FAIL) << "before any SetSite";
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1)) << "nothing written";
  EXPECT_EQ(plugin->SetSite(nullptr), S_OK) << "no site on an object that holds none";

  Site first, second;
  EXPECT_EQ(plugin->SetSite(&first), S_OK);
  EXPECT_EQ(first.refs, 2u);
  EXPECT_EQ(plugin->GetSite(kIidHostEnvironment, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(static_cast<contract::IEnvironment*>(&first)));
  first.Release();
  EXPECT_EQ(plugin->SetSite(&second), S_OK);
  EXPECT_EQ(first.refs, 1u) << "the first environment released";
  EXPECT_EQ(second.refs, 2u);
  EXPECT_EQ(plugin->SetSite(nullptr), S_OK);
  EXPECT_EQ(second.refs, 1u);
  EXPECT_EQ(plugin->GetSite(kIidHostEnvironment, &out), E_FAIL);

  Site refusing;
  refusing.answers = false;
  EXPECT_EQ(plugin->SetSite(&refusing), E_NOINTERFACE) << "the site's answer";
  EXPECT_EQ(refusing.refs, 1u);
  EXPECT_EQ(plugin->GetSite(kIidHostEnvironment, &out), E_FAIL);

  // The destructor gives back an environment the host never took back.
  EXPECT_EQ(plugin->SetSite(&first), S_OK);
  EXPECT_EQ(first.refs, 2u);
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(first.refs, 1u);
}

TEST_F(Interfaces, TheSmallMethodsOfBothParts) {
  IPlugin* plugin = Configured("<plugin/>");
  ASSERT_NE(plugin, nullptr);
  int height = 0;
  EXPECT_EQ(plugin->GetHeight(&height), S_OK);
  EXPECT_EQ(height, 40) << "no height in the layout";
  BOOL selectable = FALSE;
  EXPECT_EQ(plugin->GetSelectability(&selectable), S_OK);
  EXPECT_EQ(selectable, TRUE);

  IPersistStream* persist = Query<IPersistStream>(plugin, kIidPersistStream);
  ASSERT_NE(persist, nullptr);
  CLSID id = {};
  EXPECT_EQ(persist->GetClassID(&id), S_OK);
  EXPECT_TRUE(IsEqualGUID(id, kClassId));
  EXPECT_EQ(persist->IsDirty(), S_OK);
  Saved(plugin);
  EXPECT_EQ(persist->IsDirty(), S_OK) << "right after Save";
  ULARGE_INTEGER size;
  size.QuadPart = 0xFFFFFFFFFFFFull;
  EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 0u);
  persist->Release();
  EXPECT_EQ(plugin->Release(), 0u);
}

}  // namespace
}  // namespace conformance
