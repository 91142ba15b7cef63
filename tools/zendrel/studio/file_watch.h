// Notification of changes to a few named files, through inotify on the folders that hold them.
// Editors save by writing a new file and renaming it over the old one, so the folder is watched
// and its events are filtered by name: no folder is ever listed or polled.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zendrel {

class FileWatch {
 public:
  // Calls changed (on the watch's own thread) after each event on one of the names.
  FileWatch(const std::vector<std::string>& folders, std::function<void()> changed);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // The file names (without folder, compared without case as on the device) that matter now.
  void SetNames(const std::set<std::string>& lowerCaseNames);

 private:
  void Run();

  int inotify_ = -1;
  int wake_[2] = {-1, -1};
  std::function<void()> changed_;
  std::mutex lock_;
  std::set<std::string> names_;
  std::thread thread_;
};

std::string LowerCase(std::string s);

}  // namespace zendrel
