// The image decompression library's entry (IMGDECMP.DLL, ordinal 1) and its request record.
#pragma once

#include "../gdi/sim_gdi.h"

#include "ce_decompress_request.h"

// Decodes BMP, PNG, JPEG or GIF (first frame) read only through pfnGetData into a bitmap compatible
// with hdc at iBitDepth, within the maxima; stores it through phBM (null on failure).
extern "C" CESIM_API HRESULT DecompressImageIndirect(DecompressRequest* pRequest);
