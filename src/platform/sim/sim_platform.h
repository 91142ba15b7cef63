// The simulated device's API, with the names and types that the Windows CE SDK uses.
#pragma once

#include "sim_types.h"
#include "sim_com.h"
#include "sim_wide.h"
#include "sim_file.h"
#include "sim_system.h"
#include "sim_gdi.h"
#include "sim_imgdecmp.h"
#include "sim_module.h"
#include "sim_registry.h"
#include "sim_ole.h"
#include "sim_xml.h"
