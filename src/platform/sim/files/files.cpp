// File handles on the device's object store: dispositions, sharing between open handles, the
// file pointer and the last-error codes as Windows sets them.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "../call_timer.h"
#include "../device_internal.h"
#include "fault_injection.h"

namespace {

struct OpenFile {
  int fd = -1;
  DWORD access = 0;
  DWORD share = 0;
  dev_t device = 0;
  ino_t inode = 0;
  uint64_t position = 0;
};

struct FileTable {
  std::mutex lock;
  std::map<uintptr_t, std::unique_ptr<OpenFile>> open;
  uintptr_t next = 0x100;  // handle values, multiples of 4 as on Windows, never reused
  uint64_t openedForWriting = 0;
};

FileTable& Table() {
  static FileTable* table = new FileTable();
  return *table;
}

bool HasDataAccess(DWORD access) { return (access & (GENERIC_READ | GENERIC_WRITE)) != 0; }

// Windows' rule: every open handle must share what the new one asks for, and the new one must
// share what every open handle holds. Opens without read or write access take no part.
bool SharingConflicts(const FileTable& t, dev_t device, ino_t inode, DWORD access, DWORD share) {
  if (!HasDataAccess(access)) return false;
  for (const auto& entry : t.open) {
    const OpenFile& f = *entry.second;
    if (f.device != device || f.inode != inode || !HasDataAccess(f.access)) continue;
    if ((access & GENERIC_READ) && !(f.share & FILE_SHARE_READ)) return true;
    if ((access & GENERIC_WRITE) && !(f.share & FILE_SHARE_WRITE)) return true;
    if ((f.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
    if ((f.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
  }
  return false;
}

bool IsOpenWithData(const FileTable& t, dev_t device, ino_t inode) {
  for (const auto& entry : t.open) {
    const OpenFile& f = *entry.second;
    if (f.device == device && f.inode == inode && HasDataAccess(f.access)) return true;
  }
  return false;
}

DWORD ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ENOSPC: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_FILE_EXISTS;
    default: return ERROR_ACCESS_DENIED;
  }
}

// The host file's owner-write bit stands for the read-only attribute, checked by hand so that
// it also holds when the host process runs with privileges that ignore it.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Caller holds the table lock.
OpenFile* Lookup(FileTable& t, HANDLE h) {
  auto it = t.open.find(reinterpret_cast<uintptr_t>(h));
  return it == t.open.end() ? nullptr : it->second.get();
}

// What CreateFileW refuses before touching the store: an unknown disposition, truncating without
// write access, and a folder.
DWORD RefusedRequest(const simdev::detail::ResolvedPath& path, DWORD access, DWORD disposition) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return ERROR_INVALID_PARAMETER;
  if (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) return ERROR_INVALID_PARAMETER;
  if (path.isDirectory) return disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED;
  return 0;
}

int OpenFlags(DWORD access) {
  const int flags = O_CLOEXEC | O_NOFOLLOW;
  const bool reads = (access & GENERIC_READ) != 0, writes = (access & GENERIC_WRITE) != 0;
  if (reads && writes) return flags | O_RDWR;
  if (writes) return flags | O_WRONLY;
  return flags | O_RDONLY;
}

// An opened file and its status, or the error that refused it.
struct Opened {
  int fd = -1;
  struct stat st;
  DWORD error = 0;
};

// Opens a file that exists. Everything is decided on the opened file itself, so nothing can be
// swapped in between a check and the open. Caller holds the table lock.
Opened OpenExisting(const FileTable& t, const simdev::detail::ResolvedPath& path, DWORD access, DWORD share,
                    DWORD disposition) {
  Opened o;
  if (disposition == CREATE_NEW) {
    o.error = ERROR_FILE_EXISTS;
    return o;
  }
  // O_NONBLOCK keeps a FIFO from blocking the open (it is refused below); on a regular file it
  // changes nothing.
  o.fd = openat(path.at(), path.name(), OpenFlags(access) | O_NONBLOCK);
  if (o.fd < 0) {
    o.error = ErrorFromErrno(errno);
    return o;
  }
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  if (fstat(o.fd, &o.st) != 0) o.error = ErrorFromErrno(errno);
  // The object store holds files and folders only: a FIFO, socket or device is no file.
  else if (!S_ISREG(o.st.st_mode)) o.error = ERROR_ACCESS_DENIED;
  // Sharing is decided before anything is truncated.
  else if (SharingConflicts(t, o.st.st_dev, o.st.st_ino, access, share)) o.error = ERROR_SHARING_VIOLATION;
  else if (IsReadOnly(o.st) && ((access & GENERIC_WRITE) || truncates)) o.error = ERROR_ACCESS_DENIED;
  else if (truncates && ftruncate(o.fd, 0) != 0) o.error = ErrorFromErrno(errno);
  if (o.error != 0) {
    close(o.fd);
    o.fd = -1;
  }
  return o;
}

// Creates a file that does not exist yet; the read-only attribute is the owner-write bit.
Opened CreateNew(const simdev::detail::ResolvedPath& path, DWORD access, DWORD disposition, DWORD attributes) {
  Opened o;
  if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
    o.error = ERROR_FILE_NOT_FOUND;
    return o;
  }
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
  o.fd = openat(path.at(), path.name(), OpenFlags(access) | O_CREAT | O_EXCL, mode);
  if (o.fd < 0 || fstat(o.fd, &o.st) != 0) {
    o.error = ErrorFromErrno(errno);
    if (o.fd >= 0) close(o.fd);
    o.fd = -1;
  }
  return o;
}

// Gives an opened file its handle. Caller holds the table lock.
HANDLE AddHandle(FileTable& t, const Opened& o, DWORD access, DWORD share) {
  auto file = std::make_unique<OpenFile>();
  file->fd = o.fd;
  file->access = access;
  file->share = share;
  file->device = o.st.st_dev;
  file->inode = o.st.st_ino;
  const uintptr_t handle = t.next;
  t.next += 4;
  t.open[handle] = std::move(file);
  if (access & GENERIC_WRITE) ++t.openedForWriting;
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

extern "C" HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                              LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                              HANDLE) {
  simdev::detail::CallTimer timing;
  simdev::detail::ResolvedPath path;
  DWORD error = 0;
  if (!simdev::detail::ResolveDevicePath(lpFileName, &path, &error)) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  if (const DWORD refusal = RefusedRequest(path, dwDesiredAccess, dwCreationDisposition)) {
    SetLastError(refusal);
    return INVALID_HANDLE_VALUE;
  }
  if (simdev::detail::InjectFault(simdev::kFaultFileOpen)) {
    SetLastError(ERROR_DISK_FULL);
    return INVALID_HANDLE_VALUE;
  }
  FileTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  const Opened opened = path.exists
                            ? OpenExisting(t, path, dwDesiredAccess, dwShareMode, dwCreationDisposition)
                            : CreateNew(path, dwDesiredAccess, dwCreationDisposition, dwFlagsAndAttributes);
  if (opened.error != 0) {
    SetLastError(opened.error);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE handle = AddHandle(t, opened, dwDesiredAccess, dwShareMode);
  const bool replaced = path.exists && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
  SetLastError(replaced ? ERROR_ALREADY_EXISTS : 0);
  return handle;
}

uint64_t simdev::FilesOpenedForWriting() {
  FileTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.openedForWriting;
}

namespace {

// The open file a read or write goes to, or null with the last error Windows sets.
OpenFile* FileForTransfer(FileTable& t, HANDLE hFile, DWORD right, DWORD bytes, const void* buffer) {
  OpenFile* f = Lookup(t, hFile);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!(f->access & right)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (bytes && !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return f;
}

}  // namespace

extern "C" BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                         LPOVERLAPPED) {
  simdev::detail::CallTimer timing;
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  FileTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  OpenFile* f = FileForTransfer(t, hFile, GENERIC_READ, nNumberOfBytesToRead, lpBuffer);
  if (!f) return FALSE;
  if (simdev::detail::InjectFault(simdev::kFaultFileRead)) {
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  DWORD done = 0;
  while (done < nNumberOfBytesToRead) {
    const ssize_t n = pread(f->fd, static_cast<char*>(lpBuffer) + done, nNumberOfBytesToRead - done,
                            static_cast<off_t>(f->position));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(ErrorFromErrno(errno));
      if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
      return FALSE;
    }
    if (n == 0) break;  // end of file: a short read that still succeeds
    done += static_cast<DWORD>(n);
    f->position += static_cast<uint64_t>(n);
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  return TRUE;
}

extern "C" BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                          LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED) {
  simdev::detail::CallTimer timing;
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  FileTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  OpenFile* f = FileForTransfer(t, hFile, GENERIC_WRITE, nNumberOfBytesToWrite, lpBuffer);
  if (!f) return FALSE;
  if (simdev::detail::InjectFault(simdev::kFaultFileWrite)) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  DWORD done = 0;
  while (done < nNumberOfBytesToWrite) {
    const ssize_t n = pwrite(f->fd, static_cast<const char*>(lpBuffer) + done, nNumberOfBytesToWrite - done,
                             static_cast<off_t>(f->position));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(ErrorFromErrno(errno));
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
    f->position += static_cast<uint64_t>(n);
  }
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
  return TRUE;
}

extern "C" DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  simdev::detail::CallTimer timing;
  FileTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  OpenFile* f = Lookup(t, hFile);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // Without the high word the distance is a signed 32-bit value; with it, the two make one
  // signed 64-bit distance.
  int64_t distance = lDistanceToMove;
  if (lpDistanceToMoveHigh) {
    distance = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                    static_cast<uint32_t>(lDistanceToMove));
  }
  int64_t base = 0;
  switch (dwMoveMethod) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = static_cast<int64_t>(f->position); break;
    case FILE_END: {
      struct stat st;
      if (fstat(f->fd, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
      }
      base = st.st_size;
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  if ((distance < 0 && base + distance < 0) || (distance > 0 && base > INT64_MAX - distance)) {
    SetLastError(distance < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  const uint64_t position = static_cast<uint64_t>(base + distance);
  f->position = position;
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
  const DWORD low = static_cast<DWORD>(position);
  // A position whose low word looks like the failure value is told apart by a clear error.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

extern "C" DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  simdev::detail::CallTimer timing;
  FileTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  OpenFile* f = Lookup(t, hFile);
  struct stat st;
  if (!f || fstat(f->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  if (static_cast<DWORD>(size) == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

extern "C" BOOL SetEndOfFile(HANDLE hFile) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  OpenFile* f = Lookup(t, hFile);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(f->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (simdev::detail::InjectFault(simdev::kFaultFileWrite)) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  if (ftruncate(f->fd, static_cast<off_t>(f->position)) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL CloseHandle(HANDLE hObject) {
  simdev::detail::CallTimer timing;
  FileTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.open.find(reinterpret_cast<uintptr_t>(hObject));
  if (it == t.open.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  close(it->second->fd);
  t.open.erase(it);
  return TRUE;
}

extern "C" BOOL DeleteFileW(LPCWSTR lpFileName) {
  simdev::detail::CallTimer timing;
  simdev::detail::ResolvedPath path;
  DWORD error = 0;
  if (!simdev::detail::ResolveDevicePath(lpFileName, &path, &error)) {
    SetLastError(error);
    return FALSE;
  }
  if (simdev::detail::InjectFault(simdev::kFaultFileName)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!path.exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (path.isDirectory) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  FileTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  const struct stat& st = path.status;
  if (IsOpenWithData(t, st.st_dev, st.st_ino)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (IsReadOnly(st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlinkat(path.at(), path.name(), 0) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

// CE's MoveFileW never replaces: an existing destination fails with ERROR_ALREADY_EXISTS. The
// rename itself is atomic, so a move that fails leaves both names as they were.
extern "C" BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  simdev::detail::CallTimer timing;
  simdev::detail::ResolvedPath from;
  simdev::detail::ResolvedPath to;
  DWORD error = 0;
  if (!simdev::detail::ResolveDevicePathPair(lpExistingFileName, lpNewFileName, &from, &to, &error)) {
    SetLastError(error);
    return FALSE;
  }
  if (!from.exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (to.exists) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (simdev::detail::InjectFault(simdev::kFaultFileName)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  FileTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  // The walk's status is the file's: it refused a link.
  const struct stat& st = from.status;
  if (IsOpenWithData(t, st.st_dev, st.st_ino)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (renameat2(from.at(), from.name(), to.at(), to.name(), RENAME_NOREPLACE) != 0) {
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  simdev::detail::ResolvedPath path;
  DWORD error = 0;
  if (!simdev::detail::ResolveDevicePath(lpPathName, &path, &error)) {
    SetLastError(error);
    return FALSE;
  }
  if (simdev::detail::InjectFault(simdev::kFaultFileName)) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  if (path.exists) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (mkdirat(path.at(), path.name(), 0755) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

extern "C" DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  simdev::detail::CallTimer timing;
  simdev::detail::ResolvedPath path;
  DWORD error = 0;
  if (!simdev::detail::ResolveDevicePath(lpFileName, &path, &error)) {
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (!path.exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (path.isDirectory) return FILE_ATTRIBUTE_DIRECTORY;
  // Files on the object store carry the archive bit from the time they are written.
  return FILE_ATTRIBUTE_ARCHIVE | (IsReadOnly(path.status) ? FILE_ATTRIBUTE_READONLY : 0);
}

extern "C" BOOL SHGetSpecialFolderPath(HWND, LPWSTR lpszPath, int nFolder, BOOL fCreate) {
  simdev::detail::CallTimer timing;
  if (!lpszPath || nFolder != CSIDL_PERSONAL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string folder = simdev::DocumentsFolder();
  if (fCreate) {
    const DWORD saved = GetLastError();
    CreateDirectoryW(folder.c_str(), nullptr);
    SetLastError(saved);
  }
  if (folder.size() + 1 > MAX_PATH) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(folder.begin(), folder.end(), lpszPath);
  lpszPath[folder.size()] = 0;
  return TRUE;
}
