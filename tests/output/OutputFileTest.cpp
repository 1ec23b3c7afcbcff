// The output file: written beside the old output and put in its place only
// when the run keeps it.

#include "output/OutputFile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "TestFiles.h"
#include "Tools.h"
#include "core/ErrorText.h"

namespace {

// Drives OutputFile through open, begin, write with endRecord, and finish against real files in a
// scratch folder, then reads back what stands under the output's name. The helpers supply the
// evidence: one lists the folder so that leftovers show, the other writes known records and
// returns the bytes a kept output must hold. The tests cover keeping and discarding, an output
// reached through a symbolic link, names refused at open, and a device.
std::set<std::string> filesIn(const ScratchDir& dir) {
  std::set<std::string> names;
  DIR* listing = opendir(dir.path().c_str());
  // A folder that cannot be listed gives an empty set, which fails the comparison with {"out"}
  // instead of passing unnoticed.
  if (!listing) return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(listing);
  return names;
}

// Record r is 100 bytes of value r, so three records give 300 bytes in which a lost or swapped
// record shows. The checks are EXPECT because gtest's ASSERT cannot be used in a function that
// returns a value.
std::vector<uint8_t> writeRecords(OutputFile& out, int records) {
  std::vector<uint8_t> written;
  for (int r = 0; r < records; ++r) {
    const std::vector<uint8_t> record(100, static_cast<uint8_t>(r));
    EXPECT_TRUE(out.write(record.data(), record.size()).ok());
    EXPECT_TRUE(out.endRecord().ok());
    written.insert(written.end(), record.begin(), record.end());
  }
  return written;
}

TEST(OutputFileTest, TheOldOutputStaysUntilTheNewOneIsKept) {
  ScratchDir dir;
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  // The old file is written afresh for each round, so the kept round does not depend on what the
  // discarded one left.
  for (bool keep : {false, true}) {
    writeBytes(dir.file("out"), old);
    OutputFile out;
    ASSERT_TRUE(out.open(dir.file("out").c_str()).ok());
    ASSERT_TRUE(out.replacesOnFinish());
    ASSERT_TRUE(out.begin().ok());
    const std::vector<uint8_t> written = writeRecords(out, 3);
    // A record not ended never reaches the file.
    ASSERT_TRUE(out.write("xyz", 3).ok());
    // Read before finish: three records have ended by now, yet the name must still give the old
    // bytes.
    EXPECT_EQ(readBytes(dir.file("out")), old) << keep;
    EXPECT_TRUE(out.finish(keep).ok());
    EXPECT_EQ(readBytes(dir.file("out")), keep ? written : old) << keep;
    // Nothing else is left in the folder.
    EXPECT_EQ(filesIn(dir), std::set<std::string>{"out"}) << keep;
  }
}

TEST(OutputFileTest, ALinkedOutputReplacesTheFileLinkedToWithItsPermissions) {
  ScratchDir dir;
  writeBytes(dir.file("target"), {'o', 'l', 'd'});
  // Set with chmod, which the umask does not alter, so the mode compared at the end is exactly
  // this one.
  ASSERT_EQ(chmod(dir.file("target").c_str(), 0640), 0);
  ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
  OutputFile out;
  ASSERT_TRUE(out.open(dir.file("link").c_str()).ok());
  ASSERT_TRUE(out.begin().ok());
  const std::vector<uint8_t> written = writeRecords(out, 2);
  ASSERT_TRUE(out.finish(true).ok());
  struct stat link, target;
  // lstat looks at the link itself, where stat would follow it. Had the new file been put in place
  // under the link's name, this would find a regular file.
  ASSERT_EQ(lstat(dir.file("link").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(stat(dir.file("target").c_str(), &target), 0);
  EXPECT_EQ(target.st_mode & 0777, 0640u);
  EXPECT_EQ(readBytes(dir.file("target")), written);
}

TEST(OutputFileTest, NamesThatCannotBeWrittenAreRefusedAtOpen) {
  ScratchDir dir;
  mkdir(dir.file("folder").c_str(), 0755);
  const struct {
    std::string name;
    int error;
  } cases[] = {
      {"", ENOENT},
      {dir.file("folder"), EISDIR},
      {dir.file("no/such/folder/out"), ENOENT},
  };
  for (const auto& c : cases) {
    OutputFile out;
    // The refusal must carry the words of the system error itself, and come from open, before
    // begin or any write.
    EXPECT_EQ(out.open(c.name.c_str()).words(), c.error == 0 ? std::string() : errorText(c.error)) << c.name;
  }
  // A device is written directly: a null device of the test's own.
  MAKE_DEVICE_NODE(dir.file("null"), 1, 3);
  OutputFile out;
  ASSERT_TRUE(out.open(dir.file("null").c_str()).ok());
  // Unlike the regular file in the first test, nothing is to be swapped in at the end, and finish
  // succeeds here without begin.
  EXPECT_FALSE(out.replacesOnFinish());
  EXPECT_TRUE(out.finish(true).ok());
}

}  // namespace
