// Saving and loading an object through its IPersistStream on a memory stream, as a host keeps it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform.h"

namespace testkit {

// The bytes the object's Save writes into a fresh memory stream.
inline std::vector<BYTE> SaveToMemory(IUnknown* object) {
  IPersistStream* persist = nullptr;
  if (object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)) != S_OK) {
    ADD_FAILURE() << "no IPersistStream";
    return {};
  }
  IStream* stream = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  EXPECT_EQ(persist->Save(stream, TRUE), S_OK);
  persist->Release();
  STATSTG stat;
  stream->Stat(&stat, STATFLAG_NONAME);
  std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
  LARGE_INTEGER start;
  start.QuadPart = 0;
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  stream->Release();
  return bytes;
}

// Loads the object from a memory stream holding bytes; answers what Load answered.
inline HRESULT LoadFromMemory(IUnknown* object, const std::vector<BYTE>& bytes) {
  IPersistStream* persist = nullptr;
  if (object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)) != S_OK) return E_NOINTERFACE;
  IStream* stream = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  LARGE_INTEGER start;
  start.QuadPart = 0;
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  const HRESULT hr = persist->Load(stream);
  stream->Release();
  persist->Release();
  return hr;
}

}  // namespace testkit
