// Times and names as people who use ffmpeg write them, through the
// programs: a time in seconds or as a clock, a time said back as written,
// an export's name that says its kind, a conversion's output beside its
// input, -n and -y.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ConversionFixture.h"
#include "TessraFile.h"
#include "TestFiles.h"
#include "Tools.h"

namespace {

// Runs the tessra binary as a separate process and checks how its commands read times, output
// names and the overwrite options. Most tests first make a 4 s clip in the fixture's directory,
// then run convert, sheet or export on it and judge by exit status, message text and the files
// left behind. Cases sit in tables whose rows share that clip and directory, so a file made by one
// row is there for the next.
class SpellingTest : public ConversionFixture {
 protected:
  void SetUp() override { REQUIRE_TOOLS("ffmpeg"); }
  ProgramResult tessra(const std::vector<std::string>& arguments) { return runProgram(TESSRA_BINARY, arguments, ""); }
  // Converts 4 s of a moving picture with a tone, greedily (it is quick).
  void makeClip() {
    // Counts further down rest on this clip: 4 s at 25 frames a second is 100 frames, so 2 s make
    // 50 records, 0.2 s make 5, and a sheet at every second has 4 frames.
    generate(
        "-f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i sine=f=440:r=44100 -t 4 -c:v libx264 -pix_fmt yuv420p "
        "-c:a aac",
        "clip.mp4");
  }
};

TEST_F(SpellingTest, AStartAndADurationAreTakenInSecondsOrAsAClock) {
  makeClip();
  const ProgramResult plain = tessra(
      {"convert", path("clip.mp4"), path("plain.tes"), "--encoder", "greedy", "--start", "1.5", "--duration", "2"});
  ASSERT_EQ(plain.exitStatus, 0) << plain.output;
  const std::vector<uint8_t> expected = readBytes(path("plain.tes"));
  // Checked on its own because the rows below only compare with this file: were the reference of
  // the wrong length, equal files would prove nothing.
  ASSERT_EQ(TessraFile::load(path("plain.tes")).records(), 50u);
  // Every row means 1.5 s and 2 s, so each must give the reference file byte for byte.
  const struct {
    const char* start;
    const char* duration;
  } spellings[] = {
      {"00:00:01.5", "0:02"}, {"0:01.5", "00:00:02"}, {"1500ms", "2s"}, {"1.5s", "2000000us"}, {"0:1.50", "0:2"},
  };
  int n = 0;
  for (const auto& s : spellings) {
    SCOPED_TRACE(std::string(s.start) + " " + s.duration);
    // A name of its own for each row, so that no file left by an earlier row can pass for this
    // one's.
    const std::string out = path("spelt" + std::to_string(n++) + ".tes");
    const ProgramResult r =
        tessra({"convert", path("clip.mp4"), out, "--encoder", "greedy", "--start", s.start, "--duration", s.duration});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_TRUE(readBytes(out) == expected);
  }
  // What is no time is refused before anything is opened, with the spellings.
  for (const char* wrong : {"1:60", "90:00", "1:30:", "1.5m", "a minute"}) {
    SCOPED_TRACE(wrong);
    // In a clock, minutes and seconds stay below 60: 1:60 and 90:00 are refused although 120 s and
    // 5400 s lie within the range the message gives.
    const ProgramResult r = tessra({"convert", path("clip.mp4"), path("wrong.tes"), "--duration", wrong});
    EXPECT_EQ(r.exitStatus, 1);
    // The whole output is compared, so a further line about the input or the output would fail
    // here.
    EXPECT_EQ(r.output,
              "tessra convert: --duration takes a time from 0 s to 10000000 s, in seconds (90.5) or as "
              "[HH:]MM:SS[.frac] (1:30.5)\n(tessra convert --help tells the options)\n");
  }
}

TEST_F(SpellingTest, ATimeIsSaidBackAsPeopleWriteIt) {
  makeClip();
  // The first two rows reach the same number by different ways: 2777 * 3600 + 46 * 60 + 40 =
  // 10000000. That is the largest time taken, so it passes as a time and is refused only against
  // the clip's length. In the last row 0.001 s * 25 is 0.025 of a frame.
  const struct {
    std::vector<std::string> options;
    const char* said;
  } cases[] = {
      {{"--start", "1e7"}, "--start 10000000 s lies past its end (it lasts 4"},
      {{"--start", "2777:46:40"}, "--start 10000000 s lies past its end (it lasts 4"},
      {{"--start", "0:00:30.25"}, "--start 30.25 s lies past its end (it lasts 4"},
      {{"--duration", "0:00.001"}, "--duration 0.001 s holds no whole frame at 25 frames a second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> arguments = {"convert", path("clip.mp4"), path("past.tes")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult r = tessra(arguments);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
  }
}

TEST_F(SpellingTest, ASheetTakesItsIntervalAsAClockToo) {
  makeClip();
  ASSERT_EQ(tessra({"convert", path("clip.mp4"), path("clip.tes"), "--encoder", "greedy"}).exitStatus, 0);
  for (const char* every : {"1", "0:01", "00:00:01.0", "1000ms"}) {
    SCOPED_TRACE(every);
    const ProgramResult r = tessra({"sheet", path("clip.tes"), path("s.png"), "--every", every});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    // Frames at 0, 1, 2 and 3 s of the 4 s.
    EXPECT_NE(r.output.find("a sheet of 4 frames written"), std::string::npos) << r.output;
  }
  // A well-formed clock, refused for its value: an interval must be above 0, while the range told
  // for --duration starts at 0.
  const ProgramResult r = tessra({"sheet", path("clip.tes"), path("s.png"), "--every", "0:00"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.output.find("--every takes a time above 0, in seconds (90.5) or as [HH:]MM:SS[.frac] (1:30.5)"),
            std::string::npos)
      << r.output;
}

TEST_F(SpellingTest, AnExportNamedForAKindItDoesNotMakeIsRefusedWithTheKinds) {
  makeClip();
  ASSERT_EQ(tessra({"convert", path("clip.mp4"), path("clip.tes"), "--encoder", "greedy"}).exitStatus, 0);
  ASSERT_EQ(mkdir(path("shots.v2").c_str(), 0755), 0);
  // The order of rows matters. "frames.d" must be refused before "frames.d/" makes that folder,
  // since a folder already there is accepted whatever its name; and out.avi must be refused, and
  // found absent, before the --format row writes it.
  const struct {
    const char* out;
    std::vector<std::string> options;
    bool folder;  // false: refused
  } cases[] = {
      {"out.avi", {}, false},
      {"out.mpg", {}, false},
      {"out.ogv", {}, false},
      {"frames.d", {}, false},
      {"frames", {}, true},
      {"frames.d/", {}, true},
      {".hidden", {}, true},
      // A folder already there is one whatever its name.
      {"shots.v2", {}, true},
      // --format names the kind whatever the name.
      {"out.avi", {"--format", "mkv"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    std::vector<std::string> arguments = {"export", path("clip.tes"), path(c.out), "--frames", "1-2"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult r = tessra(arguments);
    struct stat info;
    if (c.folder) {
      EXPECT_EQ(r.exitStatus, 0) << r.output;
      // The second of the two frames asked for, so the range was written to its end. For
      // "frames.d/" the path has two slashes in a row, which count as one.
      EXPECT_EQ(stat((path(c.out) + "/frame-000002.png").c_str(), &info), 0) << r.output;
    } else if (!c.options.empty()) {
      EXPECT_EQ(r.exitStatus, 0) << r.output;
      // Must hold before going on: the next check reads info, which a failed stat leaves unset.
      ASSERT_EQ(stat(path(c.out).c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
    } else {
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_EQ(r.output, "tessra: " + path(c.out) +
                              ": export makes mp4, mkv, webm, mov, gif, webp or apng (or frames as PNG into a "
                              "folder: a name without an extension, or ending in /)\n");
      EXPECT_NE(stat(path(c.out).c_str(), &info), 0) << "made all the same";
    }
  }
}

TEST_F(SpellingTest, AConversionWithoutAnOutputWritesOneBesideItsInputAndMinusNKeepsOne) {
  makeClip();
  const std::vector<std::string> quick = {"--encoder", "greedy", "--duration", "0.2"};
  // Takes its arguments by value, so the table's rows stay as they are. The quick options go last,
  // after any file names and -n or -y.
  auto convert = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "convert");
    arguments.insert(arguments.end(), quick.begin(), quick.end());
    return tessra(arguments);
  };
  // Beside its input, the extension replaced, and said.
  ProgramResult r = convert({path("clip.mp4")});
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_NE(r.output.find("tessra: no OUTPUT named: writing " + path("clip.tessra") + "\n"), std::string::npos)
      << r.output;
  ASSERT_EQ(TessraFile::load(path("clip.tessra")).records(), 5u);
  // A name without an extension gets one.
  ASSERT_EQ(rename(path("clip.mp4").c_str(), path("bare").c_str()), 0);
  r = convert({path("bare")});
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_EQ(TessraFile::load(path("bare.tessra")).records(), 5u);
  // Standard input names nothing to put one beside.
  r = tessra({"convert", "-"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.output.find("convert from standard input takes an OUTPUT (- for standard output)"), std::string::npos)
      << r.output;

  // -n keeps what is there, named or not; -y replaces it, as without it.
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  const struct {
    std::vector<std::string> arguments;
    const char* out;
    bool kept;
  } cases[] = {
      {{path("bare"), "-n"}, "bare.tessra", true},
      {{"-n", path("bare"), path("named.tes")}, "named.tes", true},
      {{"-ny", path("bare"), path("named.tes")}, "named.tes", true},
      {{"-y", path("bare"), path("named.tes")}, "named.tes", false},
      {{path("bare"), path("named.tes")}, "named.tes", false},
      {{"-n", path("bare"), path("fresh.tes")}, "fresh.tes", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    // Put back for each row, since a row that replaces the file leaves a conversion there.
    // fresh.tes stays absent: -n has nothing to keep and the conversion must run.
    if (std::string(c.out) != "fresh.tes") put(c.out, old);
    r = convert(c.arguments);
    if (c.kept) {
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_NE(r.output.find("tessra: " + path(c.out) + ": exists, and -n keeps it as it is\n"), std::string::npos)
          << r.output;
      EXPECT_TRUE(readBytes(path(c.out)) == old);
    } else {
      EXPECT_EQ(r.exitStatus, 0) << r.output;
      // The three old bytes cannot hold five records, so this shows the file was replaced.
      EXPECT_EQ(TessraFile::load(path(c.out)).records(), 5u);
    }
  }
  // A FIFO is written into, never replaced: -n leaves it to be written.
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  // Opened before the converter runs: with O_NONBLOCK this open does not wait for a writer, and
  // with a reader present the writer's open does not wait either.
  const int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  size_t received = 0;
  // Until the writer closes it (a FIFO no writer has opened yet shows no
  // end), 20 s at most for each part.
  std::thread drain([&] {
    std::vector<uint8_t> bytes(1 << 16);
    for (pollfd ready{reader, POLLIN, 0}; poll(&ready, 1, 20000) > 0;) {
      const ssize_t got = read(reader, bytes.data(), bytes.size());
      // 0 means that the writer has closed its end; an error ends the loop too.
      if (got <= 0) break;
      received += static_cast<size_t>(got);
    }
  });
  r = convert({"-n", path("bare"), path("fifo")});
  // Not an ASSERT: that would return before the join, and destroying a thread still joinable ends
  // the whole test program.
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  // Joined before received is read, which the thread changes without a lock, and before the
  // descriptor it reads is closed.
  drain.join();
  close(reader);
  // The table's last row made this file from the same input with the same options, so its record
  // length is the one to expect in the FIFO.
  const TessraFile made = TessraFile::load(path("fresh.tes"));
  EXPECT_EQ(received, TessraFile::kHeaderBytes + 5 * made.recordLength());
}

TEST_F(SpellingTest, ConvertTellsItsVersionAsTheProgramDoes) {
  const ProgramResult program = tessra({"--version"});
  ASSERT_EQ(program.exitStatus, 0);
  // rfind from position 0 can match only at the very start, so this tests for a prefix.
  ASSERT_EQ(program.output.rfind("tessra ", 0), 0u) << program.output;
  const ProgramResult command = tessra({"convert", "--version"});
  EXPECT_EQ(command.exitStatus, 0);
  EXPECT_EQ(command.output, program.output);
}

}  // namespace
