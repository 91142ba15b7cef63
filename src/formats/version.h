// The version the plug-in shows in its information box and the host prints for --version.
#pragma once

#define ZENDREL_VERSION_TEXT "0.2.8"
