// A test that crashes on purpose: the Windows test main must turn it into a failed run that names
// the exception code and the test.
#include <gtest/gtest.h>

TEST(CrashReport, NamesTheCodeAndTheTest) {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}
