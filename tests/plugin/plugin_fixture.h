// A fresh device for each object test, and test doubles of the host's side: a site that counts
// its references and a stream that delivers only what it is told to.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "battery/persist_block.h"
#include "device_control.h"
#include "support/fresh_device_root.h"
#include "support/tracking_fields.h"
#include "host/host_contract.h"
#include "platform.h"

class PluginDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshDeviceRoot("plugin");
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
  }
};

// A host site: answers IUnknown and, when it is willing, the environment; counts references and
// keeps a log of the calls, so the order of release and query shows.
class CountingSite : public IHostEnvironment {
 public:
  CountingSite(std::vector<std::string>* log, const char* name, bool offersEnvironment = true)
      : m_log(log), m_name(name), m_offers(offersEnvironment) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IUnknown) || (m_offers && IsEqualGUID(riid, IID_IHostEnvironment))) {
      *ppv = static_cast<IHostEnvironment*>(this);
      ++m_refs;
      m_log->push_back(std::string(m_name) + ".query");
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    m_log->push_back(std::string(m_name) + ".release");
    return --m_refs;
  }
  HRESULT STDMETHODCALLTYPE InvalidatePlugin(HPLUGIN, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetPluginTimer(HPLUGIN, DWORD) override { return S_OK; }
  ULONG refs() const { return m_refs; }

 private:
  std::vector<std::string>* m_log;
  const char* m_name;
  bool m_offers;
  ULONG m_refs = 1;  // the host's own
};

// Delivers `deliver` bytes of `fill` to a read and then answers `result`; writes are kept, or
// refused with `result` when it is a failure.
class ScriptedStream : public IStream {
 public:
  ScriptedStream(ULONG deliver, BYTE fill, HRESULT result) : m_deliver(deliver), m_fill(fill), m_result(result) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    const ULONG n = cb < m_deliver ? cb : m_deliver;
    std::memset(pv, m_fill, n);
    if (pcbRead) *pcbRead = n;
    return m_result;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (FAILED(m_result)) return m_result;
    written.insert(written.end(), static_cast<const BYTE*>(pv), static_cast<const BYTE*>(pv) + cb);
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

  std::vector<BYTE> written;

 private:
  ULONG m_deliver;
  BYTE m_fill;
  HRESULT m_result;
};


inline std::vector<BYTE> BlockOf(const PluginState& s) {
  std::vector<BYTE> block(kPersistBlockSize);
  WritePersistBlock(s, block.data());
  return block;
}
