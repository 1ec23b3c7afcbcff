#ifndef AVI2TESSRA_TESTS_SUPPORT_FFMPEGFIXTURES_H_
#define AVI2TESSRA_TESTS_SUPPORT_FFMPEGFIXTURES_H_

#include <string>

// Makes `output` with ffmpeg from generated sources alone: `arguments` is
// what goes between "ffmpeg" and the output file, and names no file of the
// test. Each distinct file is made once per build of the suite and kept in a
// cache that every test shares; later calls copy it from there. True when
// `output` is there.
bool generateWithFfmpeg(const std::string& arguments, const std::string& output);

#endif  // AVI2TESSRA_TESTS_SUPPORT_FFMPEGFIXTURES_H_
