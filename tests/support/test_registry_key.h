// The registry key a test works below, named after it, for both sides of the test-support
// interface; the platform's own calls make it the same way on both.
#pragma once

#include "support/test_platform.h"

namespace testplatform {

// "Software\Zendrel tests" under HKEY_CURRENT_USER: every test's key is a subkey of it.
extern const WCHAR kTestKeysParent[];
// kTestKeysParent\<suite>.<test> of the running test.
WString TestKeyPath();
// That key, made if absent, opened with every access.
HKEY OpenTestKey();

}  // namespace testplatform
