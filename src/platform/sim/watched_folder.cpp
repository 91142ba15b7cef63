// The entries of the folder the last call named, kept between calls and brought up to date from
// the kernel's change queue (inotify) before every use. The kernel queues a change to a folder
// before the call that made it returns, so whatever the host or a test did between two calls is in
// the queue at the next one; timestamps are never trusted. The folder and every folder above it
// up to the root are watched: a change on the way (a rename, a folder removed, a link put in its
// place) or a lost queue drops the copy, and the next call lists the folder afresh.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <linux/openat2.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <errno.h>
#include <limits.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "device_internal.h"

namespace simdev {
namespace detail {
namespace {

const uint32_t kEntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
const uint32_t kSelfChanges = IN_DELETE_SELF | IN_MOVE_SELF;
// The longest event the kernel queues: a name of NAME_MAX bytes, padded.
const size_t kLongestEvent = sizeof(struct inotify_event) + NAME_MAX + 1 + sizeof(struct inotify_event);

std::u16string Folded(const std::u16string& name) {
  std::u16string folded = name;
  for (WCHAR& c : folded) c = FoldNameUnit(c);
  return folded;
}

struct WatchedFolder {
  std::mutex lock;
  std::string folder;  // the host path, as spelled below the root
  // A forked child shares the queue: it must not read the parent's changes.
  std::atomic<bool> forked{false};
  bool withoutOpenat2 = false;
  int queue = -1;
  std::shared_ptr<HeldFolder> dirfd;
  int folderWatch = -1;
  std::vector<std::pair<std::u16string, std::string>> entries;  // folded name, name as stored

  void Drop() {
    dirfd.reset();
    // In a forked child the descriptors are its own copies: closing them leaves the parent's
    // queue alone.
    if (queue >= 0) close(queue);
    queue = folderWatch = -1;
    entries.clear();
    folder.clear();
  }

  void Add(const std::string& name) {
    Remove(name);
    entries.emplace_back(Folded(FromUtf8(name)), name);
  }

  void Remove(const std::string& name) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->second == name) {
        entries.erase(it);
        return;
      }
    }
  }

  // Applies every queued change; false when the copy can no longer be trusted. A read that leaves
  // room for the longest event has emptied the queue, so one read is the usual cost.
  bool CatchUp() {
    alignas(struct inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = read(queue, buffer, sizeof buffer);
      if (n < 0) return errno == EAGAIN;
      if (n == 0) return false;
      for (ssize_t at = 0; at < n;) {
        const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        if (event->wd != folderWatch || (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT | kSelfChanges))) {
          return false;
        }
        if (event->len == 0) continue;
        const std::string name = event->name;
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) Add(name);
        else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) Remove(name);
      }
      if (sizeof buffer - static_cast<size_t>(n) >= kLongestEvent) return true;
    }
  }

  // Watches come first, from the root down, so that a change made while the folder is opened and
  // listed is in the queue too. Any failure (no inotify, too many instances, a link, a missing
  // folder) leaves no copy, and the caller walks as before.
  bool Build(const std::string& root, const std::vector<std::string>& names) {
    queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (queue < 0) return false;
    std::string path = root;
    const uint32_t onlyFolders = IN_ONLYDIR | IN_DONT_FOLLOW;
    for (size_t i = 0;; ++i) {
      const bool last = i == names.size();
      const int watch = inotify_add_watch(queue, path.c_str(), kEntryChanges | kSelfChanges | onlyFolders);
      if (watch < 0) return false;
      if (last) {
        folderWatch = watch;
        break;
      }
      path += "/" + names[i];
    }
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof(how)));
    if (fd < 0) {
      // Without openat2 (an old kernel, valgrind) no copy is ever made: the walk answers alone.
      if (errno == ENOSYS) withoutOpenat2 = true;
      return false;
    }
    dirfd = std::make_shared<HeldFolder>(fd);
    alignas(8) char buffer[16384];
    for (;;) {
      const ssize_t n = getdents64(dirfd->fd, buffer, sizeof buffer);
      if (n < 0) return false;
      if (n == 0) break;
      for (ssize_t at = 0; at < n;) {
        const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += entry->d_reclen;
        const std::string name = entry->d_name;
        if (name != "." && name != "..") entries.emplace_back(Folded(FromUtf8(name)), name);
      }
    }
    folder = path;
    return true;
  }
};

WatchedFolder* g_watched = nullptr;

WatchedFolder& Watched() {
  static WatchedFolder* watched = [] {
    g_watched = new WatchedFolder();
    pthread_atfork(nullptr, nullptr, [] { g_watched->forked = true; });
    return g_watched;
  }();
  return *watched;
}

}  // namespace

HeldFolder::~HeldFolder() {
  if (fd >= 0) close(fd);
}

bool LookUpInWatchedFolder(const std::string& root, const std::vector<std::string>& folderNames,
                           const std::u16string& name, bool sameCall, std::string* entry, struct stat* st,
                           std::shared_ptr<HeldFolder>* folder) {
  WatchedFolder& w = Watched();
  std::lock_guard<std::mutex> guard(w.lock);
  std::string path = root;
  for (const std::string& n : folderNames) path += "/" + n;
  if (w.forked.exchange(false) || (w.queue >= 0 && (w.folder != path || (!sameCall && !w.CatchUp())))) w.Drop();
  if (w.withoutOpenat2) return false;
  if (w.queue < 0 && !w.Build(root, folderNames)) {
    w.Drop();
    return false;
  }
  // The spelling given first, then any other that folds alike, as the walk takes them.
  const std::string exact = ToUtf8(name);
  const std::string* found = nullptr;
  for (const auto& e : w.entries) {
    if (e.second == exact) {
      found = &e.second;
      break;
    }
  }
  if (!found) {
    const std::u16string folded = Folded(name);
    for (const auto& e : w.entries) {
      if (e.first == folded) {
        found = &e.second;
        break;
      }
    }
  }
  entry->clear();
  *folder = w.dirfd;
  if (!found) return true;
  if (fstatat(w.dirfd->fd, found->c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Gone since the queue was read: the next call learns it; the walk decides this one.
    folder->reset();
    w.Drop();
    return false;
  }
  *entry = *found;
  return true;
}

}  // namespace detail
}  // namespace simdev
