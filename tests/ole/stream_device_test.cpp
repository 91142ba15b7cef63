// The simulated device's memory stream within its own limits: it makes its memory itself (there is
// no GlobalAlloc to hand it a block), and a block holds at most 2 GB less a byte.
#include <gtest/gtest.h>

#include <climits>

#include "platform.h"

namespace {

LARGE_INTEGER Offset(LONGLONG v) {
  LARGE_INTEGER li;
  li.QuadPart = v;
  return li;
}

TEST(DeviceStream, OnlyFreshMemoryIsOffered) {
  IStream* stream = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(8), TRUE, &stream), E_INVALIDARG);
  EXPECT_EQ(stream, nullptr);
}

TEST(DeviceStream, AWriteBeyondTheBlockIsTheMediumFull) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ASSERT_EQ(s->Seek(Offset(0x7FFFFFFF), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(s->Seek(Offset(1), STREAM_SEEK_CUR, nullptr), STG_E_SEEKERROR);
  EXPECT_EQ(s->Seek(Offset(LLONG_MAX), STREAM_SEEK_CUR, nullptr), STG_E_SEEKERROR) << "the sum would overflow";
  BYTE byte = 1;
  ULONG written = 7;
  EXPECT_EQ(s->Write(&byte, 1, &written), STG_E_MEDIUMFULL);
  EXPECT_EQ(written, 0u);
  s->Release();
}

}  // namespace
