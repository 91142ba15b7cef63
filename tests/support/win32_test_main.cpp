// The main of every Windows test program: a crash becomes a failed run with its code and address,
// not a debugger session, and no error box waits for a click; as on the simulated device, a
// listener fails a test that leaves GDI objects or DOM objects alive (those DomFromXml gave and
// every one reached from them).
#include <gtest/gtest.h>
#include <stdio.h>

#include "support/test_platform.h"

namespace {

class LeakListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    gdi_ = testplatform::LiveGdiObjects();
    dom_ = testplatform::LiveDomObjects();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    EXPECT_EQ(testplatform::LiveGdiObjects(), gdi_) << "GDI objects alive after the test";
    EXPECT_EQ(testplatform::LiveDomObjects(), dom_) << "DOM objects (nodes, lists, maps) alive after the test";
  }

 private:
  long gdi_ = 0;
  long dom_ = 0;
};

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

// Wine makes some GDI objects of its own on the first DC, text or DOM of a process; they live as
// long as the process and are no test's doing.
void WarmUp() {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(12, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, L"Tahoma");
  HGDIOBJ old = SelectObject(dc, font);
  RECT box = {0, 0, 10, 10};
  ExtTextOutW(dc, 0, 0, ETO_CLIPPED, &box, L"0", 1, nullptr);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  std::string error;
  IXMLDOMNode* node = testplatform::DomFromXml("<warm/>", &error);
  if (node != nullptr) node->Release();
}

}  // namespace

int main(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
  ::testing::InitGoogleTest(&argc, argv);
  WarmUp();
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeakListener);
  return RUN_ALL_TESTS();
}
