// File services through the API: dispositions with their last errors, sharing between handles,
// names without case, the file pointer and moves. The same source runs on the simulated device
// and on Win32; the simulated device's own confinement to its root is files_device_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "support/test_platform.h"

namespace {

using testplatform::Narrow;

HANDLE Open(const WCHAR* path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What a file at a device path holds, read from outside the API under test where the platform
// can; "<none>" when there is no such file.
std::string Content(const std::string& devicePath) {
  std::vector<uint8_t> bytes;
  if (!testplatform::ReadDeviceFile(devicePath, &bytes)) return "<none>";
  return std::string(bytes.begin(), bytes.end());
}

void Put(const std::string& devicePath, const std::string& content) {
  ASSERT_TRUE(testplatform::WriteDeviceFile(devicePath, std::vector<uint8_t>(content.begin(), content.end())))
      << devicePath;
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override { testplatform::FreshDeviceRoot("platform"); }
};

TEST_F(Files, DispositionsAndLastErrors) {
  struct Case {
    const char* name;
    bool existsBefore;
    DWORD disposition;
    bool opens;
    DWORD error;
    const char* contentAfter;
  };
  const Case cases[] = {
      {"CREATE_NEW, missing", false, CREATE_NEW, true, 0, ""},
      {"CREATE_NEW, existing", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {"CREATE_ALWAYS, missing", false, CREATE_ALWAYS, true, 0, ""},
      {"CREATE_ALWAYS, existing", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"OPEN_EXISTING, missing", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "<none>"},
      {"OPEN_EXISTING, existing", true, OPEN_EXISTING, true, 0, "old"},
      {"OPEN_ALWAYS, missing", false, OPEN_ALWAYS, true, 0, ""},
      {"OPEN_ALWAYS, existing", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {"TRUNCATE_EXISTING, missing", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, "<none>"},
      {"TRUNCATE_EXISTING, existing", true, TRUNCATE_EXISTING, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testplatform::RemoveDeviceFile("\\Storage\\d.bin");
    if (c.existsBefore) Put("\\Storage\\d.bin", "old");
    SetLastError(0xDEAD);
    HANDLE h = Open(TEXT("\\Storage\\d.bin"), GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    const DWORD error = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(error, c.error);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    EXPECT_EQ(Content("\\Storage\\d.bin"), c.contentAfter);
  }
}

TEST_F(Files, MissingFolderAndBadDisposition) {
  SetLastError(0);
  EXPECT_EQ(Open(TEXT("\\Storage\\NoSuchFolder\\a.txt"), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Open(TEXT(""), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Open(TEXT("\\Storage\\a.txt"), GENERIC_READ, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A folder is not a file.
  EXPECT_EQ(Open(TEXT("\\Storage"), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Each row: the first handle's access and share, the second's, and whether the second opens.
TEST_F(Files, SharingBetweenOpenHandles) {
  const DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
  const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
  struct Case {
    DWORD access1, share1, access2, share2;
    bool opens;
  };
  const Case cases[] = {
      {R, 0, R, SRW, false},   {R, SR, R, SR, true},     {R, SR, W, SRW, false}, {R, SR, R, 0, false},
      {W, SR, R, SR, false},   {W, SR, R, SW, true},     {R, SRW, RW, SR, true}, {RW, SRW, RW, SRW, true},
      {RW, SR, R, SRW, true}, {W, SW, W, SW, true},     {R, SW, W, SR, true},   {W, 0, 0, 0, true},
      {0, 0, RW, 0, true},     {W, SRW, R, SR, false}, {RW, SRW, R, SW, false},
  };
  HANDLE setup = Open(TEXT("\\Storage\\shared.txt"), GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(setup, INVALID_HANDLE_VALUE);
  CloseHandle(setup);
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << row++);
    HANDLE first = Open(TEXT("\\Storage\\shared.txt"), c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    SetLastError(0);
    HANDLE second = Open(TEXT("\\STORAGE\\Shared.TXT"), c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.opens ? 0u : static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    CloseHandle(first);
  }
}

TEST_F(Files, SharingViolationLeavesContentAndAllowsReopenAfterClose) {
  HANDLE held = Open(TEXT("\\Storage\\held.txt"), GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(held, "keep", 4, &written, nullptr));
  EXPECT_EQ(Open(TEXT("\\Storage\\held.txt"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(TEXT("\\Storage\\held.txt")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(CloseHandle(held));
  EXPECT_EQ(Content("\\Storage\\held.txt"), "keep");
  HANDLE again = Open(TEXT("\\Storage\\held.txt"), GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
  EXPECT_TRUE(DeleteFileW(TEXT("\\Storage\\held.txt")));
  EXPECT_EQ(GetFileAttributesW(TEXT("\\Storage\\held.txt")), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, NamesMatchWithoutCaseAndNewNamesKeepTheirCase) {
  ASSERT_TRUE(CreateDirectoryW(TEXT("\\Storage\\Skins"), nullptr));
  EXPECT_FALSE(CreateDirectoryW(TEXT("\\storage\\SKINS"), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE h = Open(TEXT("\\STORAGE\\skins\\Gauge.BMP"), GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(testplatform::DeviceFolderNames("\\Storage"), (std::vector<std::string>{"My Documents", "Skins"}));
  EXPECT_EQ(testplatform::DeviceFolderNames("\\Storage\\Skins"), std::vector<std::string>{"Gauge.BMP"});
  // '/' is a separator too, and a path without a leading '\' starts at the root.
  EXPECT_EQ(GetFileAttributesW(TEXT("storage/SKINS/gauge.bmp")) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(GetFileAttributesW(TEXT("/Storage/skins")) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(Open(TEXT("\\Storage\\Skins\\Gauge.BMP"), GENERIC_READ, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // ".." that stays inside is plain normalisation.
  h = Open(TEXT("\\Storage\\..\\Windows\\..\\Storage\\in.txt"), GENERIC_WRITE, 0, CREATE_NEW);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(Content("\\Storage\\in.txt"), "");
}

TEST_F(Files, ReadsWritesAndThePointer) {
  HANDLE h = Open(TEXT("\\Storage\\p.bin"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);

  struct Move {
    LONG distance;
    DWORD method;
    DWORD expect;  // INVALID_SET_FILE_POINTER: refused with ERROR_NEGATIVE_SEEK
  };
  const Move moves[] = {
      {3, FILE_BEGIN, 3}, {2, FILE_CURRENT, 5}, {-1, FILE_END, 9}, {-4, FILE_CURRENT, 5},
      {-6, FILE_CURRENT, INVALID_SET_FILE_POINTER}, {-11, FILE_END, INVALID_SET_FILE_POINTER}, {0, FILE_CURRENT, 5},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(testing::Message() << "move " << m.distance << " from " << m.method);
    SetLastError(0);
    EXPECT_EQ(SetFilePointer(h, m.distance, nullptr, m.method), m.expect);
    EXPECT_EQ(GetLastError(), m.expect == INVALID_SET_FILE_POINTER ? static_cast<DWORD>(ERROR_NEGATIVE_SEEK) : 0u);
  }

  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "567");
  // Short read at the end, then an empty one that still succeeds.
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "89");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 0u);

  // Writing past the end fills the gap with zeros; SetEndOfFile cuts at the pointer.
  EXPECT_EQ(SetFilePointer(h, 12, nullptr, FILE_BEGIN), 12u);
  ASSERT_TRUE(WriteFile(h, "X", 1, &n, nullptr));
  EXPECT_EQ(Content("\\Storage\\p.bin"), std::string("0123456789\0\0X", 13));
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 4u);
  LONG hi = 0;
  EXPECT_EQ(SetFilePointer(h, 1, &hi, FILE_END), 5u);
  EXPECT_EQ(hi, 0);
  hi = -1;  // with the high word, -2 is one 64-bit distance
  EXPECT_EQ(SetFilePointer(h, -2, &hi, FILE_END), 2u);
  EXPECT_EQ(hi, 0);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(Content("\\Storage\\p.bin"), "0123");
}

TEST_F(Files, AccessRightsAndBadHandles) {
  HANDLE w = Open(TEXT("\\Storage\\a.bin"), GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  char buf[4];
  DWORD n = 99;
  EXPECT_FALSE(ReadFile(w, buf, 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(n, 0u);
  HANDLE r = Open(TEXT("\\Storage\\a.bin"), GENERIC_READ, FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetEndOfFile(r));
  const DWORD refusal = KNOWN_DIFFERENCE(Win32, "Wine's SetEndOfFile on a handle without write access answers "
                                               "ERROR_INVALID_HANDLE, where the device answers ERROR_ACCESS_DENIED")
                            ? ERROR_INVALID_HANDLE
                            : ERROR_ACCESS_DENIED;
  EXPECT_EQ(GetLastError(), refusal);
  CloseHandle(r);
  CloseHandle(w);

  const HANDLE bad[] = {INVALID_HANDLE_VALUE, nullptr, w /* closed */, reinterpret_cast<HANDLE>(0x1234)};
  for (HANDLE h : bad) {
    SCOPED_TRACE(testing::Message() << "handle " << h);
    SetLastError(0);
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(WriteFile(h, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
    if (h == INVALID_HANDLE_VALUE &&
        KNOWN_DIFFERENCE(Win32, "INVALID_HANDLE_VALUE is also the current process's own handle, which CloseHandle "
                                "accepts")) {
      EXPECT_TRUE(CloseHandle(h));
      continue;
    }
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST_F(Files, MoveNeverReplacesAnExistingFile) {
  Put("\\Storage\\a.txt", "a");
  Put("\\Storage\\b.txt", "b");
  SetLastError(0);
  EXPECT_FALSE(MoveFileW(TEXT("\\Storage\\a.txt"), TEXT("\\Storage\\B.TXT")));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Content("\\Storage\\b.txt"), "b");
  EXPECT_FALSE(MoveFileW(TEXT("\\Storage\\none.txt"), TEXT("\\Storage\\c.txt")));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  HANDLE held = Open(TEXT("\\Storage\\a.txt"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(MoveFileW(TEXT("\\Storage\\a.txt"), TEXT("\\Storage\\c.txt")));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  CloseHandle(held);
  EXPECT_TRUE(MoveFileW(TEXT("\\Storage\\a.txt"), TEXT("\\Storage\\c.txt")));
  EXPECT_EQ(Content("\\Storage\\c.txt"), "a");
  EXPECT_EQ(Content("\\Storage\\a.txt"), "<none>");
}

TEST_F(Files, TheDocumentsFolderIsAFolder) {
  WCHAR path[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, FALSE));
  EXPECT_EQ(GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY))
      << Narrow(path);
  EXPECT_EQ(GetFileAttributesW(TEXT("\\Windows")) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

}  // namespace
