#include "replay/frame_writer.h"

#include "common/errors.h"
#include "common/png_writer.h"

namespace zendrel {
namespace {

// A few frames in hand are enough to keep the writer busy; more would only hold memory.
const size_t kMostQueued = 16;

}  // namespace

FrameWriter::FrameWriter() : worker_([this] { Work(); }) {}

FrameWriter::~FrameWriter() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  worker_.join();
}

void FrameWriter::ThrowFailure() {
  if (!failure_.empty()) throw InputError(failedPath_, 0, "cannot write: " + failure_);
}

void FrameWriter::Write(const std::string& path, const uint8_t* bgrx, int width, int height) {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [this] { return queue_.size() < kMostQueued || !failure_.empty(); });
  ThrowFailure();
  Frame frame;
  frame.path = path;
  if (!spare_.empty()) {
    frame.bgrx = std::move(spare_.back());
    spare_.pop_back();
  }
  frame.bgrx.assign(bgrx, bgrx + static_cast<size_t>(width) * height * 4);
  frame.width = width;
  frame.height = height;
  queue_.push_back(std::move(frame));
  changed_.notify_all();
}

void FrameWriter::Finish() {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [this] { return (queue_.empty() && !busy_) || !failure_.empty(); });
  ThrowFailure();
}

void FrameWriter::Work() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Frame frame = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    guard.unlock();
    std::string error;
    const bool written = WritePngBgrx(frame.path, frame.bgrx.data(), frame.width, frame.height, &error);
    guard.lock();
    busy_ = false;
    if (!written && failure_.empty()) {
      failedPath_ = frame.path;
      failure_ = error.empty() ? "the frame could not be written" : error;
    }
    spare_.push_back(std::move(frame.bgrx));
    changed_.notify_all();
  }
}

}  // namespace zendrel
