// The memory stream through IStream, as hosts use it to keep a plug-in's saved block. The same
// source runs on the simulated device and on Win32; the simulated device's own limits are
// stream_device_test.cpp.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform.h"
#include "support/test_platform.h"

namespace {

LARGE_INTEGER Offset(LONGLONG v) {
  LARGE_INTEGER li;
  li.QuadPart = v;
  return li;
}

ULONGLONG Position(IStream* s) {
  ULARGE_INTEGER pos;
  pos.QuadPart = 0xDEAD;
  s->Seek(Offset(0), STREAM_SEEK_CUR, &pos);
  return pos.QuadPart;
}

ULONGLONG SizeOf(IStream* s) {
  STATSTG stat;
  EXPECT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
  return stat.cbSize.QuadPart;
}

TEST(StreamTest, CreationAndInterfaces) {
  IStream* stream = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  EXPECT_EQ(SizeOf(stream), 0u);

  const IID* answered[] = {&IID_IUnknown, &IID_ISequentialStream, &IID_IStream};
  for (const IID* iid : answered) {
    void* out = nullptr;
    EXPECT_EQ(stream->QueryInterface(*iid, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(stream));
    static_cast<IUnknown*>(out)->Release();
  }
  void* out = stream;
  EXPECT_EQ(stream->QueryInterface(IID_IPersist, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(stream->AddRef(), 2u);
  EXPECT_EQ(stream->Release(), 1u);
  EXPECT_EQ(stream->Release(), 0u);
}

TEST(StreamTest, WritesGrowReadsStopAtTheEnd) {
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  const BYTE data[5] = {1, 2, 3, 4, 5};
  ULONG n = 0;
  EXPECT_EQ(stream->Write(data, 5, &n), S_OK);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(Position(stream), 5u);

  BYTE back[8] = {};
  ASSERT_EQ(stream->Seek(Offset(1), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream->Read(back, 8, &n), S_OK) << "a short read is no error";
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(back[0], 2);
  EXPECT_EQ(back[3], 5);
  EXPECT_EQ(stream->Read(back, 8, &n), S_OK);
  EXPECT_EQ(n, 0u);
  if (KNOWN_DIFFERENCE(Win32, "Wine's memory stream takes a null buffer when nothing is left to read; the device "
                              "refuses the pointer")) {
    EXPECT_EQ(stream->Read(nullptr, 1, &n), S_OK);
    EXPECT_EQ(n, 0u);
  } else {
    EXPECT_EQ(stream->Read(nullptr, 1, &n), STG_E_INVALIDPOINTER);
  }

  struct Case {
    LONGLONG move;
    DWORD origin;
    HRESULT result;
    ULONGLONG position;  // after the call
  } seeks[] = {
      {-1, STREAM_SEEK_END, S_OK, 4},
      {-5, STREAM_SEEK_CUR, STG_E_SEEKERROR, 4},  // before the start: refused, position kept
      {-6, STREAM_SEEK_END, STG_E_SEEKERROR, 4},
      {3, 7, STG_E_SEEKERROR, 4},
      {10, STREAM_SEEK_SET, S_OK, 10},  // past the end is allowed
  };
  for (const Case& c : seeks) {
    EXPECT_EQ(stream->Seek(Offset(c.move), c.origin, nullptr), c.result) << c.move << " from " << c.origin;
    EXPECT_EQ(Position(stream), c.position) << c.move << " from " << c.origin;
  }
  EXPECT_EQ(SizeOf(stream), 5u) << "a seek does not grow the stream";
  EXPECT_EQ(stream->Write(data, 1, nullptr), S_OK);
  EXPECT_EQ(SizeOf(stream), 11u);
  stream->Seek(Offset(5), STREAM_SEEK_SET, nullptr);
  BYTE gap[6] = {9, 9, 9, 9, 9, 9};
  stream->Read(gap, 6, &n);
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(gap[5], 1);
  if (KNOWN_DIFFERENCE(Win32, "a memory stream grown by a write past its end leaves the gap as the memory was; "
                         "the device as simulated zeros it")) {
    // Whatever the memory held, the stream keeps it: every later read of the gap gives the same bytes.
    BYTE again[5] = {0};
    stream->Seek(Offset(5), STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(stream->Read(again, 5, &n), S_OK);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::vector<BYTE>(again, again + 5), std::vector<BYTE>(gap, gap + 5));
  } else {
    EXPECT_EQ(std::vector<BYTE>(gap, gap + 5), std::vector<BYTE>(5, 0)) << "the gap reads as zeros";
  }

  ULARGE_INTEGER size;
  size.QuadPart = 2;
  EXPECT_EQ(stream->SetSize(size), S_OK);
  EXPECT_EQ(SizeOf(stream), 2u);
  stream->Release();
}

TEST(StreamTest, ClonesShareTheBytesNotThePosition) {
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  const BYTE data[4] = {10, 20, 30, 40};
  stream->Write(data, 4, nullptr);
  IStream* clone = nullptr;
  ASSERT_EQ(stream->Clone(&clone), S_OK);
  EXPECT_EQ(Position(clone), 4u);
  clone->Seek(Offset(0), STREAM_SEEK_SET, nullptr);
  const BYTE more = 50;
  stream->Write(&more, 1, nullptr);
  stream->Release();  // the clone keeps the memory
  BYTE back[5] = {};
  ULONG n = 0;
  clone->Read(back, 5, &n);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(back[4], 50);

  IStream* target = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
  clone->Seek(Offset(1), STREAM_SEEK_SET, nullptr);
  ULARGE_INTEGER want, read, written;
  want.QuadPart = 100;
  EXPECT_EQ(clone->CopyTo(target, want, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 4u);
  EXPECT_EQ(written.QuadPart, 4u);
  EXPECT_EQ(SizeOf(target), 4u);
  ULARGE_INTEGER zero;
  zero.QuadPart = 0;
  EXPECT_EQ(clone->LockRegion(zero, want, 0), STG_E_INVALIDFUNCTION) << "memory has no region locks";
  target->Release();
  clone->Release();
}

}  // namespace

namespace {

TEST(StreamTest, PositionsAndSizesBeyondTheBlockAreRefused) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULARGE_INTEGER pos;
  EXPECT_EQ(s->Seek(Offset(0x7FFFFFFF), STREAM_SEEK_SET, &pos), S_OK) << "the last position a block addresses";
  EXPECT_EQ(pos.QuadPart, 0x7FFFFFFFu);
  EXPECT_EQ(s->Seek(Offset(LLONG_MAX), STREAM_SEEK_SET, &pos), STG_E_SEEKERROR);
  EXPECT_EQ(s->Seek(Offset(0x80000000LL), STREAM_SEEK_SET, &pos), STG_E_SEEKERROR);
  EXPECT_EQ(Position(s), 0x7FFFFFFFu) << "a refused seek leaves the position";
  ULARGE_INTEGER size;
  size.QuadPart = (ULONGLONG)1 << 46;
  if (KNOWN_DIFFERENCE(Win32, "a memory stream's SetSize takes the low 32 bits of the size, so 1 << 46 empties it; "
                              "the device as simulated refuses a size its memory cannot hold")) {
    EXPECT_EQ(s->SetSize(size), S_OK);
  } else {
    // More than the host can give is the medium full, not an exception out of the call.
    EXPECT_EQ(s->SetSize(size), STG_E_MEDIUMFULL);
  }
  EXPECT_EQ(SizeOf(s), 0u);
  s->Release();
}

}  // namespace
