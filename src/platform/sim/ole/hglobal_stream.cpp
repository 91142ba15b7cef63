// A stream over memory that grows with the writes, as CreateStreamOnHGlobal makes one. Clones
// share the memory and keep their own position, as on Windows.
#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "platform.h"

namespace {

constexpr DWORD kStreamType = 2;  // STGTY_STREAM
// The memory behind the stream is one global block, addressed with 32 bits on the device.
constexpr ULONGLONG kMaxStreamBytes = 0x7FFFFFFF;

class MemoryStream : public IStream {
 public:
  explicit MemoryStream(std::shared_ptr<std::vector<BYTE>> bytes, ULONGLONG position = 0)
      : m_bytes(std::move(bytes)), m_position(position) {}
  virtual ~MemoryStream() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ISequentialStream) ||
        IsEqualGUID(riid, IID_IStream)) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refCount; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG count = --m_refCount;
    if (count == 0) delete this;
    return count;
  }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (!pv) return STG_E_INVALIDPOINTER;
    const ULONGLONG size = m_bytes->size();
    const ULONG n = m_position >= size ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, size - m_position));
    if (n) std::memcpy(pv, m_bytes->data() + m_position, n);
    m_position += n;
    if (pcbRead) *pcbRead = n;
    return S_OK;  // a short read is no error
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (!pv) return STG_E_INVALIDPOINTER;
    if (pcbWritten) *pcbWritten = 0;
    const ULONGLONG end = m_position + cb;
    if (end > m_bytes->size() && !Resize(end)) return STG_E_MEDIUMFULL;
    if (cb) std::memcpy(m_bytes->data() + m_position, pv, cb);
    m_position = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    LONGLONG base = 0;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(m_position); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(m_bytes->size()); break;
      default: return STG_E_SEEKERROR;
    }
    // Before the start, or past what the block can address, is refused with the seek error
    // Windows answers; past the end is allowed and a later write fills the gap.
    if (move.QuadPart > 0 && base > LLONG_MAX - move.QuadPart) return STG_E_SEEKERROR;
    const LONGLONG target = base + move.QuadPart;
    if (target < 0 || static_cast<ULONGLONG>(target) > kMaxStreamBytes) return STG_E_SEEKERROR;
    m_position = static_cast<ULONGLONG>(target);
    if (newPosition) newPosition->QuadPart = m_position;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
    return Resize(size.QuadPart) ? S_OK : STG_E_MEDIUMFULL;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    if (!target) return STG_E_INVALIDPOINTER;
    const ULONGLONG size = m_bytes->size();
    const ULONGLONG available = m_position >= size ? 0 : size - m_position;
    const ULONGLONG n = std::min<ULONGLONG>(cb.QuadPart, available);
    ULONGLONG written = 0;
    HRESULT hr = S_OK;
    while (written < n) {
      const ULONG chunk = static_cast<ULONG>(std::min<ULONGLONG>(n - written, 1u << 20));
      ULONG done = 0;
      hr = target->Write(m_bytes->data() + m_position + written, chunk, &done);
      written += done;
      if (FAILED(hr) || done < chunk) break;
    }
    m_position += n;
    if (pcbRead) pcbRead->QuadPart = n;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  // Memory streams have no region locks.
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::memset(stat, 0, sizeof *stat);
    stat->type = kStreamType;
    stat->cbSize.QuadPart = m_bytes->size();
    return S_OK;  // a memory stream has no name, whatever the flag asks
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override {
    if (!clone) return STG_E_INVALIDPOINTER;
    *clone = new (std::nothrow) MemoryStream(m_bytes, m_position);
    return *clone ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // Past what a 32-bit global block holds, or memory the host cannot give, is the stream's
  // medium full; no exception leaves the call.
  bool Resize(ULONGLONG size) {
    if (size > kMaxStreamBytes) return false;
    try {
      m_bytes->resize(static_cast<size_t>(size));
    } catch (...) {
      return false;
    }
    return true;
  }

  ULONG m_refCount = 1;
  std::shared_ptr<std::vector<BYTE>> m_bytes;
  ULONGLONG m_position;
};

}  // namespace

extern "C" HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL, LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  // The stream always owns its memory here, so the delete-on-release flag changes nothing.
  if (hGlobal) return E_INVALIDARG;
  *ppstm = new (std::nothrow) MemoryStream(std::make_shared<std::vector<BYTE>>());
  return *ppstm ? S_OK : E_OUTOFMEMORY;
}
