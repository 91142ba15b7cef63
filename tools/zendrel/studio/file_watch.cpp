#include "studio/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "common/errors.h"

namespace zendrel {

std::string LowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

FileWatch::FileWatch(const std::vector<std::string>& folders, std::function<void()> changed)
    : changed_(std::move(changed)) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0 || pipe(wake_) != 0) throw InputError(std::string("cannot watch files: ") + std::strerror(errno));
  for (const std::string& folder : folders) {
    const uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;
    if (inotify_add_watch(inotify_, folder.c_str(), mask) < 0)
      throw InputError(folder, 0, std::string("cannot watch this folder: ") + std::strerror(errno));
  }
  thread_ = std::thread([this] { Run(); });
}

FileWatch::~FileWatch() {
  if (thread_.joinable()) {
    char stop = 1;
    ssize_t written = write(wake_[1], &stop, 1);
    (void)written;  // a full pipe has already woken the thread
    thread_.join();
  }
  for (int fd : {inotify_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

void FileWatch::SetNames(const std::set<std::string>& lowerCaseNames) {
  std::lock_guard<std::mutex> guard(lock_);
  names_ = lowerCaseNames;
}

void FileWatch::Run() {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    ssize_t n = read(inotify_, buffer, sizeof buffer);
    if (n <= 0) continue;
    bool relevant = false;
    for (ssize_t at = 0; at < n;) {
      const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if (e->len > 0) {
        std::lock_guard<std::mutex> guard(lock_);
        if (names_.count(LowerCase(e->name))) relevant = true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    if (relevant) changed_();
  }
}

}  // namespace zendrel
