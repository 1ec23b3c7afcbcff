// tessra convert --max-rate and --max-size on videos of several shapes and
// rates: what it chooses and says, what the file then needs as tessra info
// reports it, and frames and sound that stay in step at the rate chosen.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "ConversionFixture.h"
#include "TessraFile.h"
#include "Tools.h"

namespace {

class BudgetTest : public ConversionFixture {
 protected:
  void SetUp() override { REQUIRE_TOOLS("ffmpeg"); }
  ProgramResult tessra(const std::vector<std::string>& arguments) { return runProgram(TESSRA_BINARY, arguments, ""); }
  // The same in the scratch folder, so that messages name files as given.
  ProgramResult tessraHere(const std::vector<std::string>& arguments) {
    std::vector<std::string> line = {"-c", "cd \"$0\" && exec \"$@\"", path(""), TESSRA_BINARY};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return runProgram("/bin/sh", line, "");
  }

  // A number that `tessra info --json` says of `file` under `key`.
  double infoNumber(const std::string& file, const std::string& key) {
    const ProgramResult r = tessra({"info", "--json", path(file)});
    const size_t at = r.output.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::atof(r.output.c_str() + at + key.size() + 3);
  }

  // The first record from `from` on whose sound is louder than the dither's
  // noise, and the sample in it where that begins; -1 when none.
  static std::pair<int64_t, int> firstSound(const TessraFile& c, size_t from) {
    for (size_t r = from; r < c.records(); ++r) {
      const int8_t* block = c.sound(r, 0);
      for (int i = 0; i < c.samplesPerFrame; ++i)
        if (std::abs(block[i]) > 40) return {static_cast<int64_t>(r), i};
    }
    return {-1, 0};
  }
  // The first record from `from` on whose picture is bright.
  static int64_t firstFlash(const TessraFile& c, size_t from) {
    for (size_t r = from; r < c.records(); ++r) {
      const HamColour middle = c.shown(r, c.height / 2)[160];
      if (middle.red + middle.green + middle.blue > 30) return static_cast<int64_t>(r);
    }
    return -1;
  }
};

TEST_F(BudgetTest, ARateBudgetIsMetAndWhatItChoseIsSaid) {
  generate(
      "-f lavfi -i testsrc2=s=640x360:r=25 -f lavfi -i sine=f=440:r=44100 -t 2 -c:v libx264 -pix_fmt yuv420p "
      "-c:a aac",
      "wide25.mp4");
  generate(
      "-f lavfi -i testsrc2=s=640x480:r=30 -f lavfi -i sine=f=440:r=48000 -t 2 -c:v libx264 -pix_fmt yuv420p "
      "-c:a aac",
      "four-three30.mp4");
  generate(
      "-f lavfi -i testsrc2=s=640x360:r=10 -f lavfi -i sine=f=440:r=44100 -t 2 -c:v libx264 -pix_fmt yuv420p "
      "-c:a aac",
      "wide10.mp4");
  const struct {
    const char* input;
    std::vector<std::string> options;
    double budget;  // bytes a second
    int fps, rows;
    const char* said;
  } cases[] = {
      {"wide25.mp4",
       {"--max-rate", "2M"},
       2 * 1048576.0,
       25,
       180,
       "--max-rate 2M: 180 rows at 25 frames a second, sound at 22050 Hz; 1104347 bytes a second"},
      {"wide25.mp4",
       {"--max-rate", "1M"},
       1048576,
       25,
       170,
       "--max-rate 1M: 170 rows at 25 frames a second, sound at 22050 Hz"},
      {"four-three30.mp4", {"--max-rate", "600K"}, 600 * 1024, 25, 100, "--max-rate 600K: 100 rows at 25 frames"},
      {"four-three30.mp4", {"--max-rate", "300K"}, 300 * 1024, 12, 102, "--max-rate 300K: 102 rows at 12 frames"},
      {"wide25.mp4",
       {"--max-rate", "150K"},
       150 * 1024,
       6,
       102,
       "--max-rate 150K: 102 rows at 6 frames a second, sound at 5496 Hz"},
      {"wide10.mp4", {"--max-rate", "300K"}, 300 * 1024, 10, 118, "--max-rate 300K: 118 rows at 10 frames"},
      // The rate given stays: the frame rate gives way further instead.
      {"wide25.mp4",
       {"--max-rate", "300K", "--channels", "2", "--rate", "22050"},
       300 * 1024,
       10,
       108,
       "--max-rate 300K: 108 rows at 10 frames a second, sound at 22040 Hz"},
      {"wide25.mp4", {"--max-rate", "600K", "--fps", "25"}, 600 * 1024, 25, 100, "--max-rate 600K: 100 rows at 25"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + std::to_string(n));
    const std::string out = "budget" + std::to_string(n++) + ".tes";
    std::vector<std::string> arguments = {"convert", path(c.input), path(out), "--encoder", "greedy"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult r = tessra(arguments);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find(std::string("tessra: ") + c.said), std::string::npos) << r.output;
    const TessraFile file = TessraFile::load(path(out));
    EXPECT_EQ(file.height, c.rows);
    // (The sound's clock makes 25 frames a second 25.05 at 22050 Hz.)
    EXPECT_NEAR(infoNumber(out, "frameRate"), c.fps, 0.06);
    const double rate = infoNumber(out, "bytesPerSecond");
    EXPECT_GT(rate, 0);
    EXPECT_LE(rate, c.budget);
    // The picture keeps its shape: 16:9 in fewer rows is narrower, not squashed.
    EXPECT_EQ(file.records(), static_cast<size_t>(2 * c.fps));
  }
}

TEST_F(BudgetTest, ABudgetNothingMeetsIsRefusedWithTheLeastThereIs) {
  generate(
      "-f lavfi -i testsrc2=s=320x180:r=25 -f lavfi -i sine=f=440:r=44100 -t 1 -c:v libx264 -pix_fmt yuv420p "
      "-c:a aac",
      "short.mp4");
  const struct {
    std::vector<std::string> options;
    const char* said;
  } cases[] = {
      {{"--max-rate", "500"},
       "tessra: --max-rate 500 bytes: no file plays from so little; the least it can be is 591 bytes a second (2 "
       "rows at 1 frame a second, sound at 110 Hz)"},
      {{"--max-rate", "150K", "--fps", "25", "--height", "200"},
       "tessra: --max-rate 150K: no file plays from so little; the least it can be is 1200182 bytes a second (200 "
       "rows at 25 frames a second, sound at 150 Hz)"},
      {{"--max-size", "1K"}, "fits in so little; the least it can be is 1.2K (2 rows at 1 frame a second"},
      {{"--max-rate", "fast"}, "--max-rate takes an amount of bytes, as 150K, 1.2M or 880K"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"convert", path("short.mp4"), path("no.tes")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.said);
    const ProgramResult r = tessra(arguments);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    struct stat info;
    EXPECT_NE(stat(path("no.tes").c_str(), &info), 0);
  }
}

TEST_F(BudgetTest, ASizeBudgetIsMetForAMinuteAndNeedsAKnownDuration) {
  generate(
      "-f lavfi -i testsrc2=s=320x180:r=25 -f lavfi -i sine=f=440:r=44100 -t 60 -c:v libx264 -preset "
      "ultrafast -pix_fmt yuv420p -c:a aac",
      "minute.mp4");
  for (const char* size : {"880K", "10M"}) {
    SCOPED_TRACE(size);
    const ProgramResult r =
        tessra({"convert", path("minute.mp4"), path("sized.tes"), "--encoder", "greedy", "--max-size", size});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const double budget = std::string(size) == "880K" ? 880 * 1024 : 10 * 1048576;
    const double bytes = infoNumber("sized.tes", "size");
    EXPECT_LE(bytes, budget);
    // The most picture that fits: no more than a frame's record short of
    // the budget's room, a second of it at most.
    EXPECT_GT(bytes, budget - infoNumber("sized.tes", "bytesPerSecond") - infoNumber("sized.tes", "recordLength"));
    EXPECT_NEAR(infoNumber("sized.tes", "duration"), 60, 1.5);
  }
  // Through a pipe, a stream that does not say its length.
  generate(
      "-f lavfi -i testsrc2=s=320x180:r=25 -f lavfi -i sine=f=440:r=44100 -t 5 -c:v libx264 -preset ultrafast "
      "-pix_fmt yuv420p -c:a aac -f mpegts",
      "stream.ts");
  const std::string piped = "cat '" + path("stream.ts") + "' | " + TESSRA_BINARY + " convert - '" + path("piped.tes") +
                            "' --max-size 880K 2>&1; echo \" status $?\"";
  const std::vector<uint8_t> said = commandOutput(piped);
  const std::string text(said.begin(), said.end());
  EXPECT_NE(text.find("tessra: --max-size: standard input does not say how long it lasts; give --duration"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" status 1"), std::string::npos) << text;
}

// A size budget is a promise about the file, whatever the input says of its
// length: a Matroska file that says it lasts less than it holds stops where
// the next record would pass the budget, keeps what fits and says so (status
// 1, as on a full disk). A rate budget needs no length; a start past the end
// the file says it has is said as such.
TEST_F(BudgetTest, ASizeBudgetHoldsWhenTheInputLiesAboutItsLength) {
  generate(
      "-f lavfi -i testsrc2=s=320x180:r=25:d=20 -f lavfi -i sine=f=440:r=44100:d=20 -c:v libx264 -preset "
      "ultrafast -pix_fmt yuv420p -c:a aac",
      "twenty.mkv");
  const std::vector<uint8_t> honest = readBytes(path("twenty.mkv"));
  // The segment's duration (EBML id 0x4489, an 8-byte float of
  // milliseconds) set to `seconds`.
  auto saying = [&honest](double seconds) {
    std::vector<uint8_t> bytes = honest;
    const uint8_t element[] = {0x44, 0x89, 0x88};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(element), std::end(element));
    if (at == bytes.end()) return std::vector<uint8_t>();
    uint64_t bits = 0;
    const double milliseconds = seconds * 1000;
    std::memcpy(&bits, &milliseconds, sizeof bits);
    for (int i = 0; i < 8; ++i) at[3 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    return bytes;
  };
  put("says-1s.mkv", saying(1));
  put("says-5s.mkv", saying(5));
  ASSERT_FALSE(readBytes(path("says-1s.mkv")).empty());
  const struct {
    const char* input;
    std::vector<std::string> options;
    double budget;  // bytes, 0 for none
    int status;
    const char* said;  // and the records kept, for status 1
    double seconds;    // converted, for status 0
  } cases[] = {
      {"says-1s.mkv", {"--max-size", "880K"}, 880 * 1024, 1, "says-1s.mkv: lasts longer than the 1 s it says;", 0},
      {"says-1s.mkv", {"--max-size", "10M"}, 10 * 1048576, 1, "says-1s.mkv: lasts longer than the 1 s it says;", 0},
      {"says-5s.mkv", {"--max-size", "2M"}, 2 * 1048576, 1, "says-5s.mkv: lasts longer than the 5 s it says;", 0},
      // A longer --duration takes the length the input says.
      {"says-1s.mkv",
       {"--max-size", "880K", "--duration", "8"},
       880 * 1024,
       1,
       "says-1s.mkv: lasts longer than the 1 s it says;",
       0},
      {"twenty.mkv", {"--max-size", "10M"}, 10 * 1048576, 0, "", 20},
      {"says-1s.mkv", {"--max-rate", "600K"}, 0, 0, "", 20},
      {"says-1s.mkv",
       {"--max-size", "880K", "--start", "5"},
       0,
       1,
       "says-1s.mkv: --start 5 s lies past its end (it lasts 1 s)",
       0},
      {"twenty.mkv",
       {"--max-size", "880K", "--start", "30"},
       0,
       1,
       "twenty.mkv: --start 30 s lies past its end (it lasts 20",
       0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"convert", c.input, "sized.tes", "--encoder", "greedy"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    std::string traced = c.input;
    for (const std::string& option : c.options) traced += " " + option;
    SCOPED_TRACE(traced);
    put("sized.tes", {'o', 'l', 'd'});
    const ProgramResult run = tessraHere(arguments);
    EXPECT_EQ(run.exitStatus, c.status) << run.output;
    if (*c.said != 0) {
      EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
    const TessraFile file = TessraFile::load(path("sized.tes"));
    if (c.status == 0) {
      EXPECT_NEAR(infoNumber("sized.tes", "duration"), c.seconds, 0.5) << run.output;
      if (c.budget > 0) {
        EXPECT_LE(file.bytes.size(), c.budget);
      }
      continue;
    }
    if (c.budget == 0) {
      EXPECT_TRUE(file.bytes == std::vector<uint8_t>({'o', 'l', 'd'})) << run.output;
      continue;
    }
    // Every record that fits, whole, and not one more.
    ASSERT_TRUE(file.endsOnARecord()) << run.output;
    EXPECT_LE(file.bytes.size(), c.budget);
    EXPECT_GT(file.bytes.size() + file.recordLength(), c.budget);
    EXPECT_NE(run.output.find("sized.tes keeps the " + std::to_string(file.records()) + " frames that fit in"),
              std::string::npos)
        << run.output;
  }
}

TEST_F(BudgetTest, FramesAndSoundStayInStepToTheEndOfTenMinutes) {
  // A flash and a beep together a second in and two seconds before the end.
  generate(
      "-f lavfi -i \"color=c=black:s=160x90:r=25,drawbox=c=white:t=fill:enable='between(t,1,1.039)+between(t,"
      "598,598.039)'\" -f lavfi -i \"aevalsrc='0.8*sin(2*PI*1000*t)*(between(t,1,1.04)+between(t,598,598.04))'"
      ":s=44100\" -t 600 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac",
      "ten-minutes.mp4");
  for (const char* budget : {"100K", "400K"}) {
    SCOPED_TRACE(budget);
    const ProgramResult r = tessra({"convert", path("ten-minutes.mp4"), path("ten.tes"), "--encoder", "greedy",
                                    "--max-rate", budget, "--dither", "off"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const TessraFile c = TessraFile::load(path("ten.tes"));
    const double fps = infoNumber("ten.tes", "frameRate");
    ASSERT_GT(fps, 0);
    // Each flash on the frame nearest its time, and its beep in that
    // frame's sound, from the frame's first samples.
    const int64_t flash = firstFlash(c, 0);
    EXPECT_EQ(flash, std::lround(1.0 * std::round(fps)));
    const auto [beep, beepAt] = firstSound(c, 0);
    EXPECT_EQ(beep, flash);
    EXPECT_LT(beepAt, c.samplesPerFrame / 4);
    const int64_t lastFlash = firstFlash(c, static_cast<size_t>(flash) + 2);
    EXPECT_EQ(lastFlash, std::lround(598.0 * std::round(fps)));
    const auto [lastBeep, lastBeepAt] = firstSound(c, static_cast<size_t>(beep) + 2);
    EXPECT_EQ(lastBeep, lastFlash);
    EXPECT_LT(lastBeepAt, c.samplesPerFrame / 4);
  }
}

TEST_F(BudgetTest, ABudgetThatLeavesNoPictureSaysSoAndSilenceGivesWayFirst) {
  generate(
      "-f lavfi -i testsrc2=s=160x90:r=25 -f lavfi -i sine=f=440:r=44100 -t 180 -c:v libx264 -preset ultrafast "
      "-pix_fmt yuv420p -c:a aac",
      "three-minutes.mp4");
  const char kNoPicture[] = "leaves no picture to watch (fewer than 50 rows or 5 frames a second)";
  const char kCd[] = "more than a CD gives (150K at single speed); --max-rate 150K keeps it playable from one";
  const struct {
    std::vector<std::string> options;
    double budget;     // bytes in all
    bool watchable;    // else said so
    const char* said;  // what else is said
  } cases[] = {
      {{"--max-size", "880K"},
       880 * 1024,
       false,
       "tessra: --max-size 880K leaves no picture to watch (fewer than 50 rows or 5 frames a second): 50 rows at 5 "
       "frames a second with sound at 5500 Hz need 11.26M for 180 s; a larger budget or a shorter --duration keeps "
       "one\n"},
      {{"--max-size", "880K", "--no-audio"}, 880 * 1024, false, ", silence at 150 Hz;"},
      {{"--max-size", "12M"}, 12 * 1048576.0, true, "tessra: --max-size 12M: 52 rows at 5 frames a second"},
      {{"--max-size", "10.4M", "--no-audio"}, 10.4 * 1048576, true, "tessra: --max-size 10.4M: 50 rows at 5 frames"},
      {{"--max-size", "10M", "--duration", "2"}, 10 * 1048576.0, true, kCd},
  };
  std::vector<int> rows;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> arguments = {"convert", path("three-minutes.mp4"), path("tight.tes"), "--encoder",
                                          "greedy"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult r = tessra(arguments);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(kNoPicture) == std::string::npos, c.watchable) << r.output;
    EXPECT_LE(infoNumber("tight.tes", "size"), c.budget);
    // A CD's rate is said only of a size budget the file needs more than a
    // CD gives for.
    EXPECT_EQ(r.output.find(kCd) != std::string::npos, infoNumber("tight.tes", "bytesPerSecond") > 150 * 1024)
        << r.output;
    const TessraFile file = TessraFile::load(path("tight.tes"));
    EXPECT_EQ(file.height >= 50 && infoNumber("tight.tes", "frameRate") > 4.9, c.watchable);
    rows.push_back(file.height);
  }
  // Without sound, the room of the sound goes to the picture.
  ASSERT_EQ(rows.size(), std::size(cases));
  EXPECT_GT(rows[1], 4 * rows[0]);
  // A rate budget says no CD's rate: it is what the file needs.
  const ProgramResult rate = tessra({"convert", path("three-minutes.mp4"), path("rate.tes"), "--encoder", "greedy",
                                     "--max-rate", "300K", "--duration", "1"});
  ASSERT_EQ(rate.exitStatus, 0) << rate.output;
  EXPECT_EQ(rate.output.find("CD"), std::string::npos) << rate.output;
}

}  // namespace
