// The new file an output is written to first, and what becomes of the
// pending ones when a signal ends the process at once.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "core/FileBeside.h"
#include "core/PendingOutput.h"

namespace {

bool exists(const std::string& path) {
  // lstat does not follow a symbolic link, so a link whose target is gone still counts as
  // existing.
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The folder is what stands before the last slash, so "a/b/" gives "a/b". A name without a slash
// lies in ".", and the root keeps its slash.
TEST(FileBesideTest, TheFolderOfAName) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"out.tessra", "."}, {"/out.tessra", "/"},       {"a/out.tessra", "a"},
      {"/a/b/out", "/a/b"}, {"a/b/", "a/b"},            {"./x", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
}

TEST(FileBesideTest, TheNewFileIsHiddenBesideItsTargetWithTheUsualMode) {
  ScratchDir dir;
  // With this mask the usual 0666 becomes 0640, which tells a file that honours the mask from one
  // made with a fixed private mode such as 0600.
  const mode_t mask = umask(027);
  int fd = -1;
  std::string name;
  const Status made = makeFileBeside(dir.file("out.tessra"), fd, name);
  // The mask belongs to the whole process, so it is put back before any assertion can leave the
  // test.
  umask(mask);
  ASSERT_TRUE(made.ok()) << made.words();
  ASSERT_GE(fd, 0);
  // ".out.tessra." and six characters of its own, in the same folder.
  const std::string prefix = dir.file(".out.tessra.");
  ASSERT_EQ(name.size(), prefix.size() + 6);
  EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0);
  struct stat info;
  ASSERT_EQ(fstat(fd, &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(write(fd, "x", 1), 1);
  close(fd);
  EXPECT_TRUE(exists(name));
  EXPECT_FALSE(exists(dir.file("out.tessra")));
}

TEST(FileBesideTest, AFolderThatIsNotThereIsSaidAsNotFound) {
  ScratchDir dir;
  int fd = -1;
  std::string name;
  const Status made = makeFileBeside(dir.file("absent/out.tessra"), fd, name);
  EXPECT_TRUE(made.isNotFound()) << made.words();
  EXPECT_EQ(made.words(), "No such file or directory");
  // On failure no name is handed back, so a caller has no file to remove.
  EXPECT_TRUE(name.empty());
}

TEST(PendingOutputTest, ASignalPutsTheKeepableInPlaceAndRemovesTheRest) {
  ScratchDir dir;
  // Each output, and whether its new file holds something whole.
  const struct {
    const char* name;
    bool keepable;
  } cases[] = {{"a", true}, {"b", false}, {"c", true}, {"d", false}};
  std::vector<int> slots;
  for (const auto& c : cases) {
    const std::string fresh = dir.file(std::string(".") + c.name + ".new");
    writeBytes(fresh, {'n', 'e', 'w'});
    writeBytes(dir.file(c.name), {'o', 'l', 'd'});
    // The slots are shared by the whole process. This test needs all four free at its start, or
    // the count would not come out.
    const int slot = setPendingOutput(fresh.c_str(), dir.file(c.name).c_str());
    ASSERT_GE(slot, 0);
    setPendingOutputKeepable(slot, c.keepable);
    slots.push_back(slot);
  }
  // Every slot is taken.
  EXPECT_EQ(setPendingOutput(dir.file(".e").c_str(), dir.file("e").c_str()), -1);
  // For "a" and "c" the new file replaces the old one under the target's name; for "b" and "d" it
  // is deleted and the old content stays.
  settlePendingOutputs();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(exists(dir.file(std::string(".") + c.name + ".new")));
    EXPECT_EQ(readText(dir.file(c.name)), c.keepable ? "new" : "old");
  }
  // Settled slots are free again; a second settling finds nothing to do.
  writeBytes(dir.file(".a.new"), {'n'});
  // The file just written bears the name slot "a" held. Were that slot still taken, this call
  // would move or remove it.
  settlePendingOutputs();
  EXPECT_TRUE(exists(dir.file(".a.new")));
  for (int slot : slots) clearPendingOutput(slot);
}

TEST(PendingOutputTest, DiscardingRemovesEvenTheKeepableAndAClearedSlotIsLeftAlone) {
  ScratchDir dir;
  writeBytes(dir.file(".kept.new"), {'n'});
  writeBytes(dir.file(".cleared.new"), {'n'});
  const int kept = setPendingOutput(dir.file(".kept.new").c_str(), dir.file("kept").c_str());
  const int cleared = setPendingOutput(dir.file(".cleared.new").c_str(), dir.file("cleared").c_str());
  ASSERT_GE(kept, 0);
  ASSERT_GE(cleared, 0);
  setPendingOutputKeepable(kept, true);
  // Clearing only makes the slot forget its names; the file itself stays on disk.
  clearPendingOutput(cleared);
  // Unlike settling, this ignores the keepable mark: the new file goes and its target never
  // appears.
  discardPendingOutputs();
  EXPECT_FALSE(exists(dir.file(".kept.new")));
  EXPECT_FALSE(exists(dir.file("kept")));
  EXPECT_TRUE(exists(dir.file(".cleared.new")));
}

TEST(PendingOutputTest, ANameLongerThanAPathMayBeTakesNoSlot) {
  // PATH_MAX includes the terminating null, so a name of exactly that many characters is one too
  // long. Either name being too long is enough for a refusal.
  const std::string longName(PATH_MAX, 'x');
  EXPECT_EQ(setPendingOutput(longName.c_str(), "out"), -1);
  EXPECT_EQ(setPendingOutput("new", longName.c_str()), -1);
  // A slot of -1 is ignored.
  setPendingOutputKeepable(-1, true);
  clearPendingOutput(-1);
}

}  // namespace
