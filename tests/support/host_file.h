// Files of the host (the device root seen from outside, fixtures, outputs) read and written whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testkit {

// The file's bytes; empty when it cannot be read.
inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadHostBytes(const std::filesystem::path& path) {
  const std::string bytes = ReadHostFile(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Replaces the file with bytes, creating its folders.
inline void WriteHostFile(const std::filesystem::path& path, const void* bytes, size_t size) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

inline void WriteHostFile(const std::filesystem::path& path, const std::string& bytes) {
  WriteHostFile(path, bytes.data(), bytes.size());
}

inline void WriteHostFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  WriteHostFile(path, bytes.data(), bytes.size());
}

}  // namespace testkit
