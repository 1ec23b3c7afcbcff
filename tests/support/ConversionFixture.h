#ifndef AVI2TESSRA_TESTS_SUPPORT_CONVERSIONFIXTURE_H_
#define AVI2TESSRA_TESTS_SUPPORT_CONVERSIONFIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FfmpegFixtures.h"
#include "ProgramRun.h"
#include "TestFiles.h"

// Runs the built converter in a scratch directory of its own.
class ConversionFixture : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }
  void put(const std::string& name, const std::vector<uint8_t>& bytes) { writeBytes(path(name), bytes); }
  ProgramResult convert(const std::vector<std::string>& arguments, const std::string& answers) {
    return runProgram(AVI2TESSRA_BINARY, arguments, answers);
  }
  static std::string fixture(const std::string& name) { return std::string(AVI2TESSRA_FIXTURES) + "/" + name; }
  // Makes `name` with ffmpeg from generated sources (`arguments` between
  // "ffmpeg" and the output), once for the whole suite.
  void generate(const std::string& arguments, const std::string& name) {
    ASSERT_TRUE(generateWithFfmpeg(arguments, path(name))) << "ffmpeg " << arguments;
  }

  ScratchDir dir_;
};

#endif  // AVI2TESSRA_TESTS_SUPPORT_CONVERSIONFIXTURE_H_
