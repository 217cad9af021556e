#include "platform/Jpeg.h"

#include "platform/EPlatform.h"
#include "platform/Files.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<TJpegError*>(info->err);
  (*info->err->format_message)(info, error->Message);
  std::longjmp(error->Jump, 1);
}

}  // namespace

void WriteJpegFile(const std::string& path, const std::uint8_t* rgb, int width, int height,
                   int stride, int quality) {
  if (width <= 0 || height <= 0 || stride < width * 3)
    throw EPlatform("Cannot write JPEG \"" + path + "\": bad image size " + std::to_string(width) +
                    " x " + std::to_string(height));
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct info{};
  TJpegError error{};
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = OnJpegError;
  // Nothing with a destructor lives between setjmp and the compression's end.
  if (setjmp(error.Jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw EPlatform("Cannot write JPEG \"" + path + "\": " + error.Message);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(info.next_scanline) *
                                                  static_cast<std::size_t>(stride));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  const std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  ReplaceFile(path, bytes);
}

}  // namespace platform
