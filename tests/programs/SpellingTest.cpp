// Times and names as people who use ffmpeg write them, through the
// programs: a time in seconds or as a clock, a time said back as written.

#include <string>
#include <vector>

#include "ConversionFixture.h"
#include "TessraFile.h"
#include "TestFiles.h"
#include "Tools.h"

namespace {

class SpellingTest : public ConversionFixture {
 protected:
  void SetUp() override { REQUIRE_TOOLS("ffmpeg"); }
  ProgramResult tessra(const std::vector<std::string>& arguments) { return runProgram(TESSRA_BINARY, arguments, ""); }
  // Converts 4 s of a moving picture with a tone, greedily (it is quick).
  void makeClip() {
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
  ASSERT_EQ(TessraFile::load(path("plain.tes")).records(), 50u);
  const struct {
    const char* start;
    const char* duration;
  } spellings[] = {
      {"00:00:01.5", "0:02"}, {"0:01.5", "00:00:02"}, {"1500ms", "2s"}, {"1.5s", "2000000us"}, {"0:1.50", "0:2"},
  };
  int n = 0;
  for (const auto& s : spellings) {
    SCOPED_TRACE(std::string(s.start) + " " + s.duration);
    const std::string out = path("spelt" + std::to_string(n++) + ".tes");
    const ProgramResult r =
        tessra({"convert", path("clip.mp4"), out, "--encoder", "greedy", "--start", s.start, "--duration", s.duration});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_TRUE(readBytes(out) == expected);
  }
  // What is no time is refused before anything is opened, with the spellings.
  for (const char* wrong : {"1:60", "90:00", "1:30:", "1.5m", "a minute"}) {
    SCOPED_TRACE(wrong);
    const ProgramResult r = tessra({"convert", path("clip.mp4"), path("wrong.tes"), "--duration", wrong});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.output,
              "tessra convert: --duration takes a time from 0 s to 10000000 s, in seconds (90.5) or as "
              "[HH:]MM:SS[.frac] (1:30.5)\n(tessra convert --help tells the options)\n");
  }
}

TEST_F(SpellingTest, ATimeIsSaidBackAsPeopleWriteIt) {
  makeClip();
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
  const ProgramResult r = tessra({"sheet", path("clip.tes"), path("s.png"), "--every", "0:00"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.output.find("--every takes a time above 0, in seconds (90.5) or as [HH:]MM:SS[.frac] (1:30.5)"),
            std::string::npos)
      << r.output;
}

}  // namespace
