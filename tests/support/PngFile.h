/*
 * Reads a PNG through libpng's simplified interface, which converts the file's pixels to 8-bit
 * RGB; a failed read gives a picture of size 0 with no pixels.
 */
#ifndef AVI2TESSRA_TESTS_SUPPORT_PNGFILE_H_
#define AVI2TESSRA_TESTS_SUPPORT_PNGFILE_H_

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

// A PNG file read back as 8-bit RGB.
struct PngPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

inline PngPicture readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  PngPicture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  // The size macro depends on image.format, so the format is set first.
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return PngPicture{};
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  return picture;
}

#endif  // AVI2TESSRA_TESTS_SUPPORT_PNGFILE_H_
