// Records of one fixed size in a temporary file: what a long log produces row by row (its samples,
// the replay's rows, the accuracy's moments) is written there and read back in passes, so memory
// holds a block of records, never the log. The file is unlinked from the start: it is gone when the
// spool is, or when the process ends however it ends.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace zendrel {

// Where spools are made: the output folder of a run (so a long log lands on the disk the outputs
// go to, not on a memory-backed /tmp); the system's temporary folder until one is set.
void SetSpoolFolder(const std::string& folder);

class RecordFile {
 public:
  explicit RecordFile(size_t recordSize) : recordSize_(recordSize) {}
  ~RecordFile();
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void Append(const void* record);
  uint64_t Count() const { return count_; }
  // Records [first, first + count); what was appended is readable at once. Throw InputError on an
  // I/O failure.
  void Read(uint64_t first, uint64_t count, void* out) const;
  void Write(uint64_t first, uint64_t count, const void* in);

 private:
  void Open();
  void Flush() const;

  size_t recordSize_;
  std::string folder_;  // named in errors: the file itself has no name
  int fd_ = -1;
  uint64_t count_ = 0;
  mutable uint64_t flushed_ = 0;          // records on the file; the rest wait in the buffer
  mutable std::vector<char> buffer_;
};

// Records read in blocks: Records::kBlock of them in memory at a time.
template <class T>
class Spool {
  static_assert(std::is_trivially_copyable_v<T>, "a spool holds plain records");

 public:
  static constexpr uint64_t kBlock = 4096;

  Spool() : file_(sizeof(T)) {}
  void Append(const T& record) { file_.Append(&record); }
  uint64_t Count() const { return file_.Count(); }
  bool Empty() const { return Count() == 0; }
  T At(uint64_t index) const {
    T record;
    file_.Read(index, 1, &record);
    return record;
  }
  void Read(uint64_t first, uint64_t count, T* out) const { file_.Read(first, count, out); }
  void Write(uint64_t first, uint64_t count, const T* in) { file_.Write(first, count, in); }

  // Every record in order, each passed to f and written back as f leaves it.
  template <class F>
  void Update(F f) {
    std::vector<T> block;
    for (uint64_t first = 0; first < Count(); first += kBlock) {
      const uint64_t n = std::min<uint64_t>(kBlock, Count() - first);
      block.resize(n);
      Read(first, n, block.data());
      for (T& record : block) f(record);
      Write(first, n, block.data());
    }
  }

  // Reads forward, one block in memory.
  class Reader {
   public:
    explicit Reader(const Spool& spool) : spool_(&spool) {}
    bool Next(T* out) {
      if (!Fill()) return false;
      *out = block_[at_++];
      ++index_;
      return true;
    }
    const T* Peek() {
      return Fill() ? &block_[at_] : nullptr;
    }
    uint64_t Index() const { return index_; }  // of the record Next gives next

   private:
    bool Fill() {
      if (at_ < block_.size()) return true;
      if (index_ >= spool_->Count()) return false;
      const uint64_t n = std::min<uint64_t>(kBlock, spool_->Count() - index_);
      block_.resize(n);
      spool_->Read(index_, n, block_.data());
      at_ = 0;
      return true;
    }
    const Spool* spool_;
    std::vector<T> block_;
    size_t at_ = 0;
    uint64_t index_ = 0;
  };
  Reader Read() const { return Reader(*this); }

 private:
  RecordFile file_;
};

// The k-th smallest (from 0) of count values, exactly, in a few passes over them: a radix selection
// on the values' ordered bit patterns, then the last candidates sorted in memory. Each pass calls
// forEach, which gives every value to its argument.
using ValuePass = std::function<void(const std::function<void(double)>&)>;
double ValueAtRank(uint64_t count, uint64_t k, const ValuePass& forEach);
double ValueAtRank(const Spool<double>& values, uint64_t k);
// The p-quantile (0..1), interpolated between the two ranks about it; NaN when empty.
double SpoolQuantile(const Spool<double>& values, double p);

}  // namespace zendrel
