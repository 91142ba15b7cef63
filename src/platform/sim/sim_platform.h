// The simulated device's API, with the names and types that the Windows CE SDK uses.
#pragma once

#include "sim_types.h"
#include "sim_com.h"
#include "system/sim_wide.h"
#include "files/sim_file.h"
#include "system/sim_system.h"
#include "gdi/sim_gdi.h"
#include "imaging/sim_imgdecmp.h"
#include "modules/sim_module.h"
#include "registry/sim_registry.h"
#include "ole/sim_ole.h"
#include "xml/sim_xml.h"
