// CE's image decompression entry (IMGDECMP.DLL, ordinal 1) and its request record; on the
// desktop the decoding is done with the platform's imaging library.
#pragma once

#include "ce_decompress_request.h"
// The device's size holds on the 32-bit layout only; a 64-bit build has 8-byte pointers in it.
static_assert(sizeof(void*) != 4 || sizeof(DecompressRequest) == 60, "the request record is 60 bytes on 32-bit Windows");

extern "C" HRESULT WINAPI DecompressImageIndirect(DecompressRequest* pRequest);
