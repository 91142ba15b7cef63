#include "png_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <vector>

namespace zendrel {
namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 24));
  out->push_back(static_cast<uint8_t>(v >> 16));
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

void Chunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data, size_t size) {
  Put32(out, static_cast<uint32_t>(size));
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data, data + size);
  uint32_t crc = static_cast<uint32_t>(crc32(0, out->data() + start, static_cast<uInt>(size + 4)));
  Put32(out, crc);
}

// One compressor kept for the whole run: setting one up costs more than a small frame's deflate.
class Deflater {
 public:
  Deflater() { ok_ = deflateInit2(&z_, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Deflater() {
    if (ok_) deflateEnd(&z_);
  }
  bool Pack(const std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
    if (!ok_ || deflateReset(&z_) != Z_OK) return false;
    out->resize(deflateBound(&z_, static_cast<uLong>(in.size())));
    z_.next_in = const_cast<Bytef*>(in.data());
    z_.avail_in = static_cast<uInt>(in.size());
    z_.next_out = out->data();
    z_.avail_out = static_cast<uInt>(out->size());
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) return false;
    out->resize(out->size() - z_.avail_out);
    return true;
  }

 private:
  z_stream z_{};
  bool ok_ = false;
};

}  // namespace

bool WritePngBgrx(const std::string& path, const uint8_t* bgrx, int width, int height, std::string* error) {
  static Deflater deflater;
  static std::vector<uint8_t> raw, packed, png;
  raw.clear();
  // The "Up" filter: skins are mostly vertical gradients, which it turns into runs of zeros.
  for (int y = 0; y < height; ++y) {
    raw.push_back(y == 0 ? 0 : 2);
    const uint8_t* row = bgrx + static_cast<size_t>(y) * width * 4;
    const uint8_t* above = y == 0 ? nullptr : row - static_cast<size_t>(width) * 4;
    for (int x = 0; x < width; ++x)
      for (int c : {2, 1, 0})
        raw.push_back(static_cast<uint8_t>(above ? row[4 * x + c] - above[4 * x + c] : row[4 * x + c]));
  }
  if (!deflater.Pack(raw, &packed)) {
    if (error) *error = "zlib could not compress the frame";
    return false;
  }
  png.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  uint8_t header[13] = {0};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (24 - 8 * i));
    header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (24 - 8 * i));
  }
  header[8] = 8;  // bits per channel
  header[9] = 2;  // truecolour
  Chunk(&png, "IHDR", header, sizeof header);
  Chunk(&png, "IDAT", packed.data(), packed.size());
  Chunk(&png, "IEND", nullptr, 0);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "cannot open the file for writing";
    return false;
  }
  bool ok = write(fd, png.data(), png.size()) == static_cast<ssize_t>(png.size());
  ok = close(fd) == 0 && ok;
  if (!ok && error) *error = "cannot write the file";
  return ok;
}

}  // namespace zendrel
