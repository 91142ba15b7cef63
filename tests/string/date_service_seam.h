// Puts chosen answers in the mouth of the device's date services, for the answers the real
// services never give. Unforced calls reach the device unchanged.
#pragma once

#include "platform.h"

namespace date_seam {

// The next VarDateFromStr answers hr without parsing (a success code leaves the date at date).
void ForceParse(HRESULT hr, DATE date = 0);
// The next VarBstrFromDate formats as usual, then answers hr instead of S_OK.
void ForceFormat(HRESULT hr);
void Reset();

}  // namespace date_seam
