// The entries of the last few folders that calls named, kept between calls and brought up to date
// from one kernel change queue (inotify) before every use: a replay alternates between the skin's
// folder and the documents folder, and listing one afresh at every switch cost a new queue, a watch
// of every folder on the way, an open and a listing. The kernel queues a change to a folder before
// the call that made it returns, so whatever the host or a test did between two calls is in the
// queue at the next one; timestamps are never trusted. Each kept folder and every folder above it
// up to the root are watched: a change on the way (a rename, a folder removed, a link put in its
// place) drops that folder, a lost queue drops them all, and the next call lists the folder afresh.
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

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "../device_internal.h"
#include "device_control.h"

namespace simdev {
namespace detail {
namespace {

const uint32_t kEntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
const uint32_t kSelfChanges = IN_DELETE_SELF | IN_MOVE_SELF;
const uint32_t kWatchGone = IN_IGNORED | IN_UNMOUNT | kSelfChanges;
// The longest event the kernel queues: a name of NAME_MAX bytes, padded.
const size_t kLongestEvent = sizeof(struct inotify_event) + NAME_MAX + 1 + sizeof(struct inotify_event);
// A replay uses two or three folders; a fifth drops the one used longest ago.
const size_t kKeptFolders = 4;
// Watches of folders no longer kept stay in the queue (see Forget): past this many the queue starts
// afresh, so that folders long left (earlier roots of a test run) stop queueing their changes.
const size_t kMostWatches = 64;

std::u16string Folded(const std::u16string& name) {
  std::u16string folded = name;
  for (WCHAR& c : folded) c = FoldNameUnit(c);
  return folded;
}

struct KeptFolder {
  std::string path;  // the host path, as spelled below the root (and so as stored)
  // watches[i] is the folder that holds names[i]; the last is the kept folder's own.
  std::vector<int> watches;
  std::vector<std::u16string> foldedNames;
  std::shared_ptr<HeldFolder> dirfd;
  std::vector<std::pair<std::u16string, std::string>> entries;  // folded name, name as stored
  unsigned long long lastUse = 0;
  bool dropped = false;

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

  // One queued change to the folder behind `watch`, which is this folder or one above it.
  void Apply(int watch, const struct inotify_event& event) {
    const size_t own = watches.size() - 1;
    for (size_t i = 0; i <= own && !dropped; ++i) {
      if (watches[i] != watch) continue;
      if (event.mask & kWatchGone) {
        dropped = true;
      } else if (event.len == 0 || !(event.mask & kEntryChanges)) {
        // nothing named: no entry changed
      } else if (i == own) {
        const std::string name = event.name;
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) Add(name);
        else Remove(name);
      } else {
        // Above the folder only a name that folds alike with the next one on its path can change
        // where the path leads (renamed, removed, a link swapped in, a case variant beside it);
        // every other name there is left to the folders it leads to.
        dropped = Folded(FromUtf8(event.name)) == foldedNames[i];
      }
    }
  }
};

struct WatchedFolders {
  std::mutex lock;
  // A forked child shares the queue: it must not read the parent's changes.
  std::atomic<bool> forked{false};
  bool withoutOpenat2 = false;
  int queue = -1;
  // Every watch this queue holds, kept folders' or not.
  std::vector<int> watches;
  std::vector<KeptFolder> kept;
  unsigned long long uses = 0;

  void DropAll() {
    kept.clear();
    watches.clear();
    // In a forked child the descriptors are its own copies: closing them leaves the parent's
    // queue alone.
    if (queue >= 0) close(queue);
    queue = -1;
  }

  // A folder no longer kept keeps its watches: another kept folder may share them (the kernel gives
  // one folder one watch in a queue), and a watch removed would leave its last changes and its
  // IN_IGNORED in the queue under a number the kernel may give again. Changes behind a watch no kept
  // folder holds are read and passed over.
  void Forget(std::vector<KeptFolder>::iterator folder) { kept.erase(folder); }

  // Applies every queued change; false when no copy can be trusted any more. A read that leaves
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
        if (event->wd < 0 || (event->mask & IN_Q_OVERFLOW)) return false;
        for (KeptFolder& k : kept) k.Apply(event->wd, *event);
        if (event->mask & IN_IGNORED) watches.erase(std::remove(watches.begin(), watches.end(), event->wd), watches.end());
      }
      kept.erase(std::remove_if(kept.begin(), kept.end(), [](const KeptFolder& k) { return k.dropped; }), kept.end());
      if (sizeof buffer - static_cast<size_t>(n) >= kLongestEvent) return true;
    }
  }

  // Watches come first, from the root down, so that a change made while the folder is opened and
  // listed is in the queue too. Any failure (no inotify, too many instances, a link, a missing
  // folder) keeps no copy of this folder, and the caller walks as before; the folders already kept
  // stay.
  KeptFolder* Build(const std::string& root, const std::vector<std::string>& names, const std::string& path) {
    if (queue >= 0 && watches.size() + names.size() + 1 > kMostWatches) DropAll();
    if (queue < 0) {
      queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (queue < 0) return nullptr;
    }
    KeptFolder folder;
    folder.path = path;
    std::string at = root;
    const uint32_t onlyFolders = IN_ONLYDIR | IN_DONT_FOLLOW;
    for (size_t i = 0;; ++i) {
      const int watch = inotify_add_watch(queue, at.c_str(), kEntryChanges | kSelfChanges | onlyFolders);
      if (watch < 0) return nullptr;
      if (std::find(watches.begin(), watches.end(), watch) == watches.end()) watches.push_back(watch);
      folder.watches.push_back(watch);
      if (i == names.size()) break;
      folder.foldedNames.push_back(Folded(FromUtf8(names[i])));
      at += "/" + names[i];
    }
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof(how)));
    if (fd < 0) {
      // Without openat2 (an old kernel, valgrind) no copy is ever made: the walk answers alone.
      if (errno == ENOSYS) withoutOpenat2 = true;
      return nullptr;
    }
    folder.dirfd = std::make_shared<HeldFolder>(fd);
    alignas(8) char buffer[16384];
    for (;;) {
      const ssize_t n = getdents64(fd, buffer, sizeof buffer);
      if (n < 0) return nullptr;
      if (n == 0) break;
      for (ssize_t at = 0; at < n;) {
        const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += entry->d_reclen;
        const std::string name = entry->d_name;
        if (name != "." && name != "..") folder.entries.emplace_back(Folded(FromUtf8(name)), name);
      }
    }
    if (kept.size() >= kKeptFolders) {
      Forget(std::min_element(kept.begin(), kept.end(),
                              [](const KeptFolder& a, const KeptFolder& b) { return a.lastUse < b.lastUse; }));
    }
    kept.push_back(std::move(folder));
    return &kept.back();
  }
};

WatchedFolders* g_watched = nullptr;
std::atomic<bool> g_keepListings{true};

WatchedFolders& Watched() {
  static WatchedFolders* watched = [] {
    g_watched = new WatchedFolders();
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
                           const std::string& path, const std::u16string& name, bool sameCall,
                           std::string* entry, struct stat* st, std::shared_ptr<HeldFolder>* folder) {
  if (!g_keepListings) return false;
  WatchedFolders& w = Watched();
  std::lock_guard<std::mutex> guard(w.lock);
  if (w.forked.exchange(false) || (w.queue >= 0 && !sameCall && !w.CatchUp())) w.DropAll();
  if (w.withoutOpenat2) return false;
  KeptFolder* kept = nullptr;
  for (KeptFolder& k : w.kept) {
    if (k.path == path) kept = &k;
  }
  if (!kept) kept = w.Build(root, folderNames, path);
  if (!kept) {
    if (w.withoutOpenat2) w.DropAll();
    return false;
  }
  kept->lastUse = ++w.uses;
  // The spelling given first, then any other that folds alike, as the walk takes them.
  const std::string exact = ToUtf8(name);
  const std::string* found = nullptr;
  for (const auto& e : kept->entries) {
    if (e.second == exact) {
      found = &e.second;
      break;
    }
  }
  if (!found) {
    const std::u16string folded = Folded(name);
    for (const auto& e : kept->entries) {
      if (e.first == folded) {
        found = &e.second;
        break;
      }
    }
  }
  entry->clear();
  *folder = kept->dirfd;
  if (!found) return true;
  if (fstatat(kept->dirfd->fd, found->c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Gone since the queue was read: the next call learns it; the walk decides this one.
    folder->reset();
    w.Forget(w.kept.begin() + (kept - w.kept.data()));
    return false;
  }
  *entry = *found;
  return true;
}

}  // namespace detail

void UseKeptFolderListings(bool on) {
  detail::WatchedFolders& w = detail::Watched();
  std::lock_guard<std::mutex> guard(w.lock);
  // Copies kept before a time without them may have missed a lost queue: start afresh.
  w.DropAll();
  detail::g_keepListings = on;
}

}  // namespace simdev
