/*
 * Gives the module count its single definition, starting from 0.
 */
#include "plugin/module_count.h"

LONG g_moduleCount = 0;
