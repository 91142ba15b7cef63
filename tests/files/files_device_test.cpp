// The simulated device keeps every path inside its root: no link, no "..", no host path, no FIFO
// leads out of it, for CreateFileW and for SHLoadDIBitmap, which opens its file apart; and each
// profile has its documents folder. These are the simulated device's own; the file services both
// platforms share are files_test.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "device_root.h"
#include "support/bmp_file.h"

namespace {

HANDLE Open(const WCHAR* path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

using testkit::ReadHostFile;
using testkit::WriteHostFile;

class DeviceFiles : public DeviceRootTest {};

TEST_F(DeviceFiles, NamesMapToTheStoredSpelling) {
  ASSERT_TRUE(CreateDirectoryW(u"\\Storage\\Skins", nullptr));
  HANDLE h = Open(u"\\STORAGE\\skins\\Gauge.BMP", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(std::filesystem::exists(Host(u"Storage/Skins/Gauge.BMP")));
  EXPECT_EQ(simdev::HostPath(u"\\storage\\skins\\GAUGE.bmp"), Host(u"Storage/Skins/Gauge.BMP"));
}

// A file outside the root that every escape below aims at.
TEST_F(DeviceFiles, PathsNeverLeaveTheRoot) {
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

TEST_F(DeviceFiles, DocumentsFolderPerProfile) {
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

TEST_F(DeviceFiles, OnlyRegularFilesOpen) {
  // A FIFO would block an open for reading until a writer came; the device has none.
  ASSERT_EQ(mkfifo(Host(u"Storage/fifo.bmp").c_str(), 0644), 0);
  for (DWORD access : {GENERIC_READ, GENERIC_WRITE}) {
    SetLastError(0);
    EXPECT_EQ(Open(u"\\Storage\\fifo.bmp", access, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE) << access;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED) << access;
  }
}

// The device keeps a copy of a folder's names between calls: whatever the host does to the folder
// in between, at once and within one tick of the clock, the next call sees.
TEST_F(DeviceFiles, HostChangesBetweenCallsAreSeenAtOnce) {
  namespace fs = std::filesystem;
  const fs::path docs = fs::path(folder_) / "Storage" / "Docs";
  fs::create_directories(docs);
  HANDLE h = Open(u"\\Storage\\Docs\\a.txt", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);

  fs::rename(docs / "a.txt", docs / "A.TXT");
  EXPECT_EQ(Open(u"\\Storage\\Docs\\a.txt", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  h = Open(u"\\Storage\\Docs\\a.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_FALSE(fs::exists(docs / "a.txt"));

  fs::remove(docs / "A.TXT");
  EXPECT_EQ(GetFileAttributesW(u"\\Storage\\Docs\\a.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  WriteHostFile((docs / "b.txt").string(), "host");
  WriteHostFile((docs / "c.txt").string(), "device");
  EXPECT_FALSE(MoveFileW(u"\\Storage\\Docs\\c.txt", u"\\Storage\\Docs\\B.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  fs::remove(docs / "b.txt");
  EXPECT_TRUE(MoveFileW(u"\\Storage\\Docs\\c.txt", u"\\Storage\\Docs\\B.txt"));
  EXPECT_EQ(ReadHostFile((docs / "B.txt").string()), "device");

  // The folder moved away and a link put in its place: nothing goes through the link.
  const fs::path away = fs::path(folder_) / "Storage" / "Away";
  fs::rename(docs, away);
  fs::create_symlink(away, docs);
  EXPECT_EQ(GetFileAttributesW(u"\\Storage\\Docs\\B.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Open(u"\\Storage\\Docs\\new.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(fs::exists(away / "new.txt"));
  EXPECT_NE(GetFileAttributesW(u"\\Storage\\Away\\b.TXT"), INVALID_FILE_ATTRIBUTES);
}

bool Exists(const std::u16string& devicePath) {
  return GetFileAttributesW(devicePath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Several folders' names are kept at once, and a change the host makes to one is read from the
// queue during a call on another: it must reach the first folder's names all the same.
TEST_F(DeviceFiles, FoldersUsedInTurnSeeTheHostsChangesToEach) {
  namespace fs = std::filesystem;
  const fs::path storage = fs::path(folder_) / "Storage";
  const char* names[] = {"Skins", "Docs"};
  for (const char* name : names) fs::create_directories(storage / name);
  for (int target = 0; target < 2; ++target) {
    const fs::path host = storage / names[target];
    const std::u16string in = u"\\Storage\\" + simdev::FromUtf8(names[target]) + u"\\";
    const std::u16string other = u"\\Storage\\" + simdev::FromUtf8(names[1 - target]) + u"\\";
    SCOPED_TRACE(names[target]);
    const auto changeWhileBothAreKept = [&](const std::function<void()>& change) {
      Exists(in + u"probe");
      Exists(other + u"probe");
      change();
      Exists(other + u"probe");
    };
    changeWhileBothAreKept([&] { WriteHostFile((host / "new.txt").string(), "host"); });
    EXPECT_TRUE(Exists(in + u"NEW.TXT"));
    changeWhileBothAreKept([&] { fs::rename(host / "new.txt", host / "New.Txt"); });
    HANDLE h = Open((in + u"new.txt").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_FALSE(fs::exists(host / "new.txt"));
    changeWhileBothAreKept([&] { fs::remove(host / "New.Txt"); });
    EXPECT_FALSE(Exists(in + u"new.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
}

// A folder above kept ones is changed: above two kept folders, as a kept folder itself that holds
// another, and by a folder moved in under a kept folder's name; the kept folders below see where
// their path leads now.
TEST_F(DeviceFiles, AChangeAboveKeptFoldersReachesEachOfThem) {
  namespace fs = std::filesystem;
  const fs::path top = fs::path(folder_) / "Top";
  const fs::path away = fs::path(folder_) / "Away";
  fs::create_directories(top / "A");
  fs::create_directories(top / "B");
  WriteHostFile((top / "t.txt").string(), "t");
  WriteHostFile((top / "A" / "a.txt").string(), "a");
  WriteHostFile((top / "B" / "b.txt").string(), "b");
  const auto useAll = [] {
    EXPECT_TRUE(Exists(u"\\Top\\t.txt"));
    EXPECT_TRUE(Exists(u"\\Top\\A\\a.txt"));
    EXPECT_TRUE(Exists(u"\\Top\\B\\b.txt"));
  };
  const auto refused = [](const char16_t* path) {
    SCOPED_TRACE(simdev::ToUtf8(path));
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  };

  useAll();
  fs::rename(top, away);
  fs::create_symlink(away, top);
  refused(u"\\Top\\B\\b.txt");
  refused(u"\\Top\\A\\a.txt");
  refused(u"\\Top\\t.txt");
  EXPECT_EQ(ReadHostFile((away / "t.txt").string()) + ReadHostFile((away / "A" / "a.txt").string()) +
                ReadHostFile((away / "B" / "b.txt").string()),
            "tab");
  fs::remove(top);
  fs::rename(away, top);

  useAll();
  fs::rename(top / "A", top / "A2");
  fs::create_symlink(top / "A2", top / "A");
  EXPECT_TRUE(Exists(u"\\Top\\t.txt"));
  refused(u"\\Top\\A\\a.txt");
  EXPECT_TRUE(Exists(u"\\Top\\a2\\A.txt"));
  EXPECT_TRUE(Exists(u"\\Top\\B\\b.txt"));
  EXPECT_EQ(ReadHostFile((top / "A2" / "a.txt").string()), "a");

  // A folder moved over an empty kept one, which is held open: only the folder above names it.
  fs::create_directories(top / "E");
  EXPECT_FALSE(Exists(u"\\Top\\E\\x.txt"));
  EXPECT_TRUE(Exists(u"\\Top\\t.txt"));
  fs::create_directories(top / "New");
  WriteHostFile((top / "New" / "x.txt").string(), "x");
  fs::rename(top / "New", top / "E");
  EXPECT_TRUE(Exists(u"\\Top\\E\\x.txt"));
}

// More folders in use than are kept, and than the queue watches before it starts afresh: each is
// listed afresh or kept up to date, never answered from a copy left behind, and one used all along
// stays true across the fresh start.
TEST_F(DeviceFiles, MoreFoldersThanAreKeptStayTrue) {
  namespace fs = std::filesystem;
  const int kFolders = 70;
  const std::u16string kept = u"\\Storage\\Kept\\";
  const auto folder = [](int i) { return u"\\Storage\\F" + simdev::FromUtf8(std::to_string(i)) + u"\\"; };
  const auto host = [&](int i) { return fs::path(folder_) / "Storage" / ("F" + std::to_string(i)); };
  fs::create_directories(fs::path(folder_) / "Storage" / "Kept");
  for (int i = 0; i < kFolders; ++i) {
    fs::create_directories(host(i));
    EXPECT_FALSE(Exists(folder(i) + u"g.txt"));
    EXPECT_FALSE(Exists(kept + u"k.txt"));
  }
  WriteHostFile((fs::path(folder_) / "Storage" / "Kept" / "K.txt").string(), "k");
  for (int i = 0; i < kFolders; ++i) WriteHostFile((host(i) / "G.txt").string(), "g");
  EXPECT_TRUE(Exists(kept + u"k.txt"));
  for (int round = 0; round < 2; ++round) {
    for (int i = kFolders - 1; i >= 0; --i) EXPECT_TRUE(Exists(folder(i) + u"g.TXT")) << i;
  }
  for (int i = 0; i < kFolders; ++i) fs::remove(host(i) / "G.txt");
  for (int i = 0; i < kFolders; ++i) EXPECT_FALSE(Exists(folder(i) + u"g.txt")) << i;
}

}  // namespace

// SHLoadDIBitmap opens its file apart from CreateFileW, in one walk when the path is spelled as
// stored: spelled so or not, it reads only a regular file reached without a link, inside the root.
TEST_F(DeviceFiles, PicturesAreReadOnlyFromRegularFilesInsideTheRoot) {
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
