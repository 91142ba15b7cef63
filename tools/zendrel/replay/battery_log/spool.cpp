#include "spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include "common/errors.h"

namespace zendrel {
namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

constexpr size_t kBufferBytes = 64 * 1024;

// Doubles as unsigned keys that sort as the doubles do.
uint64_t OrderedBits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}

double FromOrderedBits(uint64_t key) {
  const uint64_t bits = key >> 63 ? key & ~(uint64_t{1} << 63) : ~key;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

void SetSpoolFolder(const std::string& folder) { Folder() = folder; }

RecordFile::~RecordFile() {
  if (fd_ >= 0) close(fd_);
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : recordSize_(other.recordSize_), folder_(std::move(other.folder_)), fd_(other.fd_), count_(other.count_), flushed_(other.flushed_),
      buffer_(std::move(other.buffer_)) {
  other.fd_ = -1;
  other.count_ = other.flushed_ = 0;
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    recordSize_ = other.recordSize_;
    folder_ = std::move(other.folder_);
    fd_ = other.fd_;
    count_ = other.count_;
    flushed_ = other.flushed_;
    buffer_ = std::move(other.buffer_);
    other.fd_ = -1;
    other.count_ = other.flushed_ = 0;
  }
  return *this;
}

void RecordFile::Open() {
  folder_ = Folder().empty() ? std::filesystem::temp_directory_path().string() : Folder();
  const std::string& folder = folder_;
  fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string path = (std::filesystem::path(folder) / "zendrel-spool-XXXXXX").string();
    fd_ = mkostemp(path.data(), O_CLOEXEC);
    if (fd_ >= 0) unlink(path.c_str());
  }
  if (fd_ < 0) throw InputError(folder, 0, std::string("cannot make a temporary file: ") + std::strerror(errno));
}

void RecordFile::Append(const void* record) {
  if (fd_ < 0) Open();
  const char* bytes = static_cast<const char*>(record);
  buffer_.insert(buffer_.end(), bytes, bytes + recordSize_);
  ++count_;
  if (buffer_.size() >= kBufferBytes) Flush();
}

void RecordFile::Flush() const {
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = pwrite(fd_, buffer_.data() + done, buffer_.size() - done,
                       static_cast<off_t>(flushed_ * recordSize_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw InputError(folder_, 0, std::string("cannot write a temporary file: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  flushed_ = count_;
  buffer_.clear();
}

void RecordFile::Read(uint64_t first, uint64_t count, void* out) const {
  if (first + count > count_) throw InputError("a temporary file was read past its end");
  if (first + count > flushed_) Flush();
  const size_t bytes = count * recordSize_;
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = pread(fd_, static_cast<char*>(out) + done, bytes - done,
                      static_cast<off_t>(first * recordSize_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw InputError(folder_, 0, std::string("cannot read a temporary file back: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

void RecordFile::Write(uint64_t first, uint64_t count, const void* in) {
  if (first + count > count_) throw InputError("a temporary file was written past its end");
  Flush();
  const size_t bytes = count * recordSize_;
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = pwrite(fd_, static_cast<const char*>(in) + done, bytes - done,
                       static_cast<off_t>(first * recordSize_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw InputError(folder_, 0, std::string("cannot write a temporary file: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

double ValueAtRank(const Spool<double>& values, uint64_t k) {
  return ValueAtRank(values.Count(), k, [&values](const std::function<void(double)>& take) {
    auto reader = values.Read();
    for (double v; reader.Next(&v);) take(v);
  });
}

double ValueAtRank(uint64_t count, uint64_t k, const ValuePass& forEach) {
  // Candidates are the values whose key starts with `prefix` in its top `fixed` bits; each pass
  // fixes 16 more bits, until few enough candidates are left to sort.
  constexpr uint64_t kLoad = 1 << 16;
  uint64_t prefix = 0;
  int fixed = 0;
  uint64_t candidates = count;
  auto matches = [&](uint64_t key) { return fixed == 0 || (key >> (64 - fixed)) == (prefix >> (64 - fixed)); };
  while (candidates > kLoad && fixed < 64) {
    std::vector<uint64_t> counts(1 << 16, 0);
    forEach([&](double v) {
      const uint64_t key = OrderedBits(v);
      if (matches(key)) ++counts[(key >> (48 - fixed)) & 0xFFFF];
    });
    uint64_t digit = 0;
    while (k >= counts[digit]) k -= counts[digit++];
    candidates = counts[digit];
    prefix |= digit << (48 - fixed);
    fixed += 16;
  }
  // Every bit fixed: the candidates are all the one value.
  if (fixed == 64) return FromOrderedBits(prefix);
  std::vector<double> kept;
  kept.reserve(candidates);
  forEach([&](double v) {
    if (matches(OrderedBits(v))) kept.push_back(v);
  });
  std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(k), kept.end());
  return kept[k];
}

double SpoolQuantile(const Spool<double>& values, double p) {
  if (values.Empty()) return NAN;
  double rank = p * static_cast<double>(values.Count() - 1);
  uint64_t low = static_cast<uint64_t>(std::floor(rank));
  uint64_t high = std::min(low + 1, values.Count() - 1);
  double frac = rank - static_cast<double>(low);
  const double a = ValueAtRank(values, low);
  const double b = high == low ? a : ValueAtRank(values, high);
  return a + (b - a) * frac;
}

}  // namespace zendrel
