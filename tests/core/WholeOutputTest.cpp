// What opening an output says when it cannot: about the output itself, or
// about the folder that took no new file beside it.

#include "core/WholeOutput.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

TEST(WholeOutputTest, AFailureNamesTheFolderOnlyWhenTheFolderTookNoNewFile) {
  ScratchDir dir;
  writeBytes(dir.file("file"), {'o', 'l', 'd'});
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  const struct {
    std::string path;
    Status::Kind kind;
    const char* words;   // empty: opened
    std::string folder;  // the folder named, or empty
  } cases[] = {
      {dir.file("new.out"), Status::Kind::kOk, "", ""},
      {dir.file("file"), Status::Kind::kOk, "", ""},
      {dir.file("folder/new.out"), Status::Kind::kOk, "", ""},
      // A file where the folder should be takes no new file.
      {dir.file("file/new.out"), Status::Kind::kRefused, "Not a directory", dir.file("file")},
      {dir.file("folder"), Status::Kind::kFailed, "Is a directory", ""},
      {dir.file("new.out/"), Status::Kind::kFailed, "Is a directory", ""},
      {dir.file("absent/new.out"), Status::Kind::kNotFound, "No such file or directory", ""},
      {"", Status::Kind::kNotFound, "No such file or directory", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    WholeOutput output;
    const OpenStatus opened = output.open(c.path, WholeOutput::Link::kFollow);
    EXPECT_EQ(opened.kind(), c.kind);
    EXPECT_EQ(opened.words(), c.words);
    EXPECT_EQ(opened.refusingFolder(), c.folder);
    EXPECT_EQ(output.isOpen(), opened.ok());
    // Nothing under the name is changed before finish(true).
    EXPECT_TRUE(output.finish(false).ok());
  }
  struct stat info;
  EXPECT_NE(stat(dir.file("new.out").c_str(), &info), 0);
  EXPECT_EQ(readBytes(dir.file("file")), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

}  // namespace
