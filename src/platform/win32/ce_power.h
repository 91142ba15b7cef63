// CE's extended power status, which desktop Windows lacks; mapped onto GetSystemPowerStatus.
#pragma once

#include "ce_power_record.h"

extern "C" DWORD WINAPI GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD len, BOOL update);
