// A fast PNG writer for frames: the replay writes thousands, so it compresses lightly with
// libdeflate instead of going through the device's general-purpose SavePng.
#pragma once

#include <cstdint>
#include <string>

namespace zendrel {

// bgrx: width x height pixels of 4 bytes (blue, green, red, unused), top row first.
bool WritePngBgrx(const std::string& path, const uint8_t* bgrx, int width, int height, std::string* error);

}  // namespace zendrel
