// The main of every Windows test program: a crash becomes a failed run with its code and address,
// not a debugger session, and no error box waits for a click.
#include <gtest/gtest.h>
#include <stdio.h>
#include <windows.h>

namespace {

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  const char* test = "";
  const ::testing::TestInfo* current = ::testing::UnitTest::GetInstance()->current_test_info();
  if (current != nullptr) test = current->name();
  fprintf(stderr, "\nunhandled exception 0x%08lX at %p in test %s\n", (unsigned long)record->ExceptionCode,
          record->ExceptionAddress, test);
  fflush(stderr);
  ExitProcess(record->ExceptionCode != 0 ? record->ExceptionCode : 1);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
