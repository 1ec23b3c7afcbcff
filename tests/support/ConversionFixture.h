#ifndef AVI2TESSRA_TESTS_SUPPORT_CONVERSIONFIXTURE_H_
#define AVI2TESSRA_TESTS_SUPPORT_CONVERSIONFIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

  ScratchDir dir_;
};

#endif  // AVI2TESSRA_TESTS_SUPPORT_CONVERSIONFIXTURE_H_
