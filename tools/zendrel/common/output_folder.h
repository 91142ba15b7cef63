// A command's outputs, written into a staging folder beside their final names and moved into
// place only when the run has succeeded: a failed run leaves an earlier run's results as they
// were, and only files of the command's own names are ever replaced or removed.
#pragma once

#include <string>
#include <vector>

namespace zendrel {

class OutputFolder {
 public:
  // Creates dir (when it is missing) and the staging folder inside it; throws InputError.
  explicit OutputFolder(const std::string& dir);
  // Removes the staging folder when the run did not commit.
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  const std::string& Dir() const { return dir_; }
  // Where the run writes what will become dir/relative.
  const std::string& Staging() const { return staging_; }

  // Moves each staged file over the file of its name in dir, and removes the earlier run's frames
  // (frames/frame-*.png) this run did not write again. Answers a line saying what was replaced,
  // empty when dir held none of the outputs.
  std::string Commit();

 private:
  std::string dir_, staging_;
  bool committed_ = false;
};

// Whether a file name is one of the replay's frames, the only files of frames/ a run removes.
bool IsFrameFileName(const std::string& name);

}  // namespace zendrel
