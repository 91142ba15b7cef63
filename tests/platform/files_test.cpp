// File services through the API: dispositions with their last errors, sharing between handles,
// names without case, the file pointer and paths that try to leave the root.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "device_root.h"
#include "support/bmp_file.h"

namespace {

// Fixes the arguments that no test varies. A refused open gives INVALID_HANDLE_VALUE, not null, so
// callers compare with that and read the last error before making another API call.
HANDLE Open(const WCHAR* path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

using testkit::ReadHostFile;
using testkit::WriteHostFile;

class Files : public DeviceRootTest {};

TEST_F(Files, DispositionsAndLastErrors) {
  struct Case {
    const char* name;
    bool existsBefore;
    DWORD disposition;
    bool opens;
    DWORD error;
    const char* contentAfter;  // null: no file afterwards
  };
  const Case cases[] = {
      {"CREATE_NEW, missing", false, CREATE_NEW, true, 0, ""},
      {"CREATE_NEW, existing", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {"CREATE_ALWAYS, missing", false, CREATE_ALWAYS, true, 0, ""},
      {"CREATE_ALWAYS, existing", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"OPEN_EXISTING, missing", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"OPEN_EXISTING, existing", true, OPEN_EXISTING, true, 0, "old"},
      {"OPEN_ALWAYS, missing", false, OPEN_ALWAYS, true, 0, ""},
      {"OPEN_ALWAYS, existing", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {"TRUNCATE_EXISTING, missing", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"TRUNCATE_EXISTING, existing", true, TRUNCATE_EXISTING, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string host = Host(u"Storage/d.bin");
    std::filesystem::remove(host);
    if (c.existsBefore) WriteHostFile(host, "old");
    SetLastError(0xDEAD);
    HANDLE h = Open(u"\\Storage\\d.bin", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    const DWORD error = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(error, c.error);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    if (c.contentAfter) {
      EXPECT_EQ(ReadHostFile(host), c.contentAfter);
    } else {
      EXPECT_FALSE(std::filesystem::exists(host));
    }
  }
}

TEST_F(Files, MissingFolderAndBadDisposition) {
  SetLastError(0);
  EXPECT_EQ(Open(u"\\Storage\\NoSuchFolder\\a.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Open(u"", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Open(u"\\Storage\\a.txt", GENERIC_READ, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A folder is not a file.
  EXPECT_EQ(Open(u"\\Storage", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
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
  HANDLE setup = Open(u"\\Storage\\shared.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(setup, INVALID_HANDLE_VALUE);
  CloseHandle(setup);
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << row++);
    HANDLE first = Open(u"\\Storage\\shared.txt", c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    SetLastError(0);
    HANDLE second = Open(u"\\STORAGE\\Shared.TXT", c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.opens ? 0u : static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    CloseHandle(first);
  }
}

TEST_F(Files, SharingViolationLeavesContentAndAllowsReopenAfterClose) {
  HANDLE held = Open(u"\\Storage\\held.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(held, "keep", 4, &written, nullptr));
  EXPECT_EQ(Open(u"\\Storage\\held.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(u"\\Storage\\held.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(ReadHostFile(Host(u"Storage/held.txt")), "keep");
  EXPECT_TRUE(CloseHandle(held));
  HANDLE again = Open(u"\\Storage\\held.txt", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
  EXPECT_TRUE(DeleteFileW(u"\\Storage\\held.txt"));
  EXPECT_EQ(GetFileAttributesW(u"\\Storage\\held.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, NamesMatchWithoutCaseAndNewNamesKeepTheirCase) {
  ASSERT_TRUE(CreateDirectoryW(u"\\Storage\\Skins", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"\\storage\\SKINS", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE h = Open(u"\\STORAGE\\skins\\Gauge.BMP", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(std::filesystem::exists(Host(u"Storage/Skins/Gauge.BMP")));
  // '/' is a separator too, and a path without a leading '\' starts at the root.
  EXPECT_EQ(GetFileAttributesW(u"storage/SKINS/gauge.bmp") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(GetFileAttributesW(u"/Storage/skins"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(simdev::HostPath(u"\\storage\\skins\\GAUGE.bmp"), Host(u"Storage/Skins/Gauge.BMP"));
  EXPECT_EQ(Open(u"\\Storage\\Skins\\Gauge.BMP", GENERIC_READ, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
}

TEST_F(Files, ReadsWritesAndThePointer) {
  HANDLE h = Open(u"\\Storage\\p.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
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
  EXPECT_EQ(ReadHostFile(Host(u"Storage/p.bin")), std::string("0123456789\0\0X", 13));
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
}

TEST_F(Files, AccessRightsAndBadHandles) {
  HANDLE w = Open(u"\\Storage\\a.bin", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  char buf[4];
  DWORD n = 99;
  EXPECT_FALSE(ReadFile(w, buf, 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(n, 0u);
  HANDLE r = Open(u"\\Storage\\a.bin", GENERIC_READ, FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetEndOfFile(r));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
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
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

// A file outside the root that every escape below aims at.
TEST_F(Files, PathsNeverLeaveTheRoot) {
  const std::filesystem::path outside = std::filesystem::path(folder_).parent_path() /
                                        (std::filesystem::path(folder_).filename().string() + "-outside");
  std::filesystem::create_directories(outside);
  WriteHostFile((outside / "secret.txt").string(), "secret");
  const std::string outsideName = outside.filename().string();
  std::filesystem::create_symlink(outside, std::filesystem::path(folder_) / "Storage" / "link");
  std::filesystem::create_symlink(outside / "secret.txt", std::filesystem::path(folder_) / "Storage" / "file-link");

  const std::u16string escapes[] = {
      u"\\..\\" + simdev::FromUtf8(outsideName) + u"\\secret.txt",
      u"\\Storage\\..\\..\\" + simdev::FromUtf8(outsideName) + u"\\secret.txt",
      u"..\\" + simdev::FromUtf8(outsideName) + u"\\secret.txt",
      u"\\Storage/../../" + simdev::FromUtf8(outsideName) + u"/secret.txt",
      simdev::FromUtf8((outside / "secret.txt").string()),
      u"C:\\Windows\\win.ini",
      u"\\Storage\\link\\secret.txt",
      u"\\Storage\\LINK\\secret.txt",
      u"\\Storage\\file-link",
  };
  for (const std::u16string& path : escapes) {
    SCOPED_TRACE(simdev::ToUtf8(path));
    SetLastError(0);
    EXPECT_EQ(Open(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Open(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    const std::string mapped = simdev::HostPath(path);
    EXPECT_TRUE(mapped.empty() || mapped.rfind(simdev::Root() + "/", 0) == 0) << mapped;
  }
  EXPECT_EQ(ReadHostFile((outside / "secret.txt").string()), "secret");
  std::filesystem::remove_all(outside);

  // ".." that stays inside is plain normalisation; "/etc/passwd" is a path inside the root.
  HANDLE h = Open(u"\\Storage\\..\\Windows\\..\\Storage\\in.txt", GENERIC_WRITE, 0, CREATE_NEW);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(std::filesystem::exists(Host(u"Storage/in.txt")));
  EXPECT_EQ(simdev::HostPath(u"/etc/passwd"), simdev::Root() + "/etc/passwd");
  EXPECT_EQ(Open(u"/etc/passwd", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, DocumentsFolderPerProfile) {
  struct Case {
    const char* profile;
    const char* folder;
  };
  const Case cases[] = {{"sp2003", "\\Storage\\My Documents"}, {"sp2002", "\\IPSM\\My Documents"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    simdev::DeviceProfile p;
    ASSERT_TRUE(simdev::FindProfile(c.profile, &p));
    simdev::SetProfile(p);
    WCHAR path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, FALSE));
    EXPECT_EQ(Utf8(path), c.folder);
    EXPECT_EQ(GetFileAttributesW(path), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  }
  simdev::SetProfile(simdev::KnownProfiles().front());
  WCHAR path[MAX_PATH] = {};
  EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, path, 0x0026 /* program files */, FALSE));
  EXPECT_EQ(GetFileAttributesW(u"\\Windows"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

}  // namespace

namespace {

TEST_F(Files, MoveNeverReplacesAnExistingFile) {
  WriteHostFile(Host(u"Storage/a.txt"), "a");
  WriteHostFile(Host(u"Storage/b.txt"), "b");
  SetLastError(0);
  EXPECT_FALSE(MoveFileW(u"\\Storage\\a.txt", u"\\Storage\\B.TXT"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadHostFile(Host(u"Storage/b.txt")), "b");
  EXPECT_FALSE(MoveFileW(u"\\Storage\\none.txt", u"\\Storage\\c.txt"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  HANDLE held = Open(u"\\Storage\\a.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(MoveFileW(u"\\Storage\\a.txt", u"\\Storage\\c.txt"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  CloseHandle(held);
  EXPECT_TRUE(MoveFileW(u"\\Storage\\a.txt", u"\\Storage\\c.txt"));
  EXPECT_EQ(ReadHostFile(Host(u"Storage/c.txt")), "a");
  EXPECT_FALSE(std::filesystem::exists(Host(u"Storage/a.txt")));
}

TEST_F(Files, OnlyRegularFilesOpen) {
  // A FIFO would block an open for reading until a writer came; the device has none.
  ASSERT_EQ(mkfifo(Host(u"Storage/fifo.bmp").c_str(), 0644), 0);
  for (DWORD access : {GENERIC_READ, GENERIC_WRITE}) {
    SetLastError(0);
    EXPECT_EQ(Open(u"\\Storage\\fifo.bmp", access, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE) << access;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED) << access;
  }
}

}  // namespace

// SHLoadDIBitmap opens its file apart from CreateFileW, in one walk when the path is spelled as
// stored: spelled so or not, it reads only a regular file reached without a link, inside the root.
TEST_F(Files, PicturesAreReadOnlyFromRegularFilesInsideTheRoot) {
  namespace fs = std::filesystem;
  const std::vector<uint8_t> bmp = testkit::BmpFile(3, 2, testkit::Solid(RGB(1, 2, 3)));
  const fs::path root = folder_;
  const fs::path outside = root.parent_path() / (root.filename().string() + "-pictures-outside");
  fs::create_directories(outside);
  WriteHostFile(outside / "out.bmp", bmp.data(), bmp.size());
  fs::create_directories(root / "Skins" / "Deep");
  WriteHostFile(root / "Skins" / "Deep" / "Pic.bmp", bmp.data(), bmp.size());
  fs::create_directories(root / "Skins" / "folder.bmp");
  fs::create_symlink(outside, root / "Skins" / "away");
  fs::create_symlink(outside / "out.bmp", root / "Skins" / "link.bmp");
  fs::create_symlink(root / "Skins" / "Deep", root / "Skins" / "inner");
  ASSERT_EQ(mkfifo((root / "Skins" / "pipe.bmp").c_str(), 0644), 0);
  const std::u16string away = simdev::FromUtf8(outside.filename().string());
  struct Case {
    std::u16string path;
    bool loads;
  } cases[] = {
      {u"\\Skins\\Deep\\Pic.bmp", true},
      {u"\\skins\\DEEP\\pic.BMP", true},
      {u"Skins/./Deep/../Deep/Pic.bmp", true},
      {u"\\Skins\\away\\out.bmp", false},
      {u"\\Skins\\AWAY\\out.bmp", false},
      {u"\\Skins\\link.bmp", false},
      {u"\\Skins\\inner\\Pic.bmp", false},
      {u"\\..\\" + away + u"\\out.bmp", false},
      {simdev::FromUtf8((outside / "out.bmp").string()), false},
      {u"\\Skins\\folder.bmp", false},
      {u"\\Skins\\pipe.bmp", false},
      {u"\\Skins\\Deep\\Pic.bmp\\x", false},
  };
  for (const Case& c : cases) {
    HBITMAP bm = SHLoadDIBitmap(c.path.c_str());
    EXPECT_EQ(bm != nullptr, c.loads) << simdev::ToUtf8(c.path);
    if (bm) DeleteObject(bm);
  }
  fs::remove_all(outside);
}
