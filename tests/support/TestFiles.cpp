/*
 * Gives tests a scratch folder that lives as long as its object, and reads and writes whole files
 * as bytes.
 */
#include "TestFiles.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

ScratchDir::ScratchDir() {
  char name[] = "/tmp/avi2tessra-test-XXXXXX";
  const char* made = mkdtemp(name);
  EXPECT_NE(made, nullptr);
  // mkdtemp fills in the X's of `name` in place. When it fails, the shared /tmp stands in, which
  // the destructor must therefore leave alone.
  path_ = made ? made : "/tmp";
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (path_ != "/tmp") std::filesystem::remove_all(path_, ignored);
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed ASSERT returns only from this function; the caller carries on.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream-buffer iterators keep whitespace bytes; a file that cannot be opened reads as empty.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
  std::vector<uint8_t> bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> hiddenIn(const std::string& folder) {
  std::vector<std::string> hidden;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name[0] == '.' && name != "." && name != "..") hidden.push_back(name);
    }
    closedir(dir);
  }
  return hidden;
}
