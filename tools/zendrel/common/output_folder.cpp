#include "common/output_folder.h"

#include <unistd.h>

#include <filesystem>
#include <set>

#include "common/errors.h"

namespace fs = std::filesystem;

namespace zendrel {

bool IsFrameFileName(const std::string& name) {
  return name.size() > 10 && name.rfind("frame-", 0) == 0 && name.compare(name.size() - 4, 4, ".png") == 0;
}

OutputFolder::OutputFolder(const std::string& dir) : dir_(dir) {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) throw InputError(dir_, 0, "cannot create the output folder: " + ec.message());
  staging_ = (fs::path(dir_) / (".zendrel-partial-" + std::to_string(getpid()))).string();
  fs::remove_all(staging_, ec);  // a folder of this name can only be a crashed run's of the same id
  fs::create_directories(staging_, ec);
  if (ec) throw InputError(staging_, 0, "cannot create the staging folder: " + ec.message());
}

OutputFolder::~OutputFolder() {
  if (committed_) return;
  std::error_code ec;
  fs::remove_all(staging_, ec);
}

std::string OutputFolder::Commit() {
  std::error_code ec;
  std::vector<std::string> replaced;
  std::set<std::string> staged;
  size_t framesReplaced = 0;
  // A frames folder the output does not have yet moves in whole, thousands of frames in one step.
  const fs::path frames = fs::path(dir_) / "frames";
  const fs::path stagedFrames = fs::path(staging_) / "frames";
  const bool framesNew = fs::is_directory(stagedFrames, ec) && !fs::exists(fs::symlink_status(frames, ec));
  if (framesNew) {
    fs::rename(stagedFrames, frames, ec);
    if (ec) throw InputError(frames.string(), 0, "cannot move the new output into place: " + ec.message());
  }
  fs::path madeFolder;
  for (auto it = fs::recursive_directory_iterator(staging_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const fs::path relative = it->path().lexically_relative(staging_);
    staged.insert(relative.string());
    const fs::path final = fs::path(dir_) / relative;
    if (final.parent_path() != madeFolder) {
      fs::create_directories(final.parent_path(), ec);
      madeFolder = final.parent_path();
    }
    if (fs::exists(final)) {
      if (IsFrameFileName(relative.filename().string())) ++framesReplaced;
      else replaced.push_back(relative.string());
    }
    fs::rename(it->path(), final, ec);
    if (ec) throw InputError(final.string(), 0, "cannot move the new output into place: " + ec.message());
  }
  // The earlier run's frames that this run has no frame of the same name for.
  if (!framesNew && fs::is_directory(frames, ec)) {
    for (const auto& entry : fs::directory_iterator(frames, ec)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || !IsFrameFileName(name) || staged.count((fs::path("frames") / name).string()))
        continue;
      fs::remove(entry.path(), ec);
      ++framesReplaced;
    }
  }
  fs::remove_all(staging_, ec);
  committed_ = true;
  if (framesReplaced > 0) replaced.push_back(std::to_string(framesReplaced) + " frame(s)");
  if (replaced.empty()) return "";
  std::string line = "Replaced an earlier run's ";
  for (size_t i = 0; i < replaced.size(); ++i)
    line += (i == 0 ? "" : i + 1 == replaced.size() ? " and " : ", ") + replaced[i];
  return line + " in " + dir_;
}

}  // namespace zendrel
