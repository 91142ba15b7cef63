// The replay's frames encoded and written on another core: the replay hands each picture over and
// goes on painting. The files are the ones WritePngBgrx writes, byte for byte.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zendrel {

class FrameWriter {
 public:
  FrameWriter();
  ~FrameWriter();  // frames not yet written are dropped: the run failed or was stopped
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Copies the picture and queues it, waiting while the queue is full. Throws the first earlier
  // frame that could not be written.
  void Write(const std::string& path, const uint8_t* bgrx, int width, int height);
  // Waits until every queued frame is written; throws the first that could not be.
  void Finish();

 private:
  struct Frame {
    std::string path;
    std::vector<uint8_t> bgrx;
    int width = 0, height = 0;
  };
  void Work();
  void ThrowFailure();

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Frame> queue_;
  std::vector<std::vector<uint8_t>> spare_;  // pixel buffers handed back, so frames allocate nothing
  bool busy_ = false, stopping_ = false;
  std::string failedPath_, failure_;
  std::thread worker_;
};

}  // namespace zendrel
