// JPEG files through libjpeg: the exception report's screenshot.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Writes 8-bit RGB pixels (rows of width * 3 bytes, stride bytes apart) as a baseline JPEG of
// the given quality (1-100) under a temporary name and renames it into place. Throws EPlatform
// naming the file.
void WriteJpegFile(const std::string& path, const std::uint8_t* rgb, int width, int height,
                   int stride, int quality);

}  // namespace platform
