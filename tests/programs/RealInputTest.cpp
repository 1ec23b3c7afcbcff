// Inputs as ffmpeg and sox write them for a user: variable frame rates,
// streams written to a pipe, ordinary 16-bit sound files.

#include <cstdlib>

#include "ConversionFixture.h"
#include "SmallVideo.h"
#include "Tools.h"

namespace {

class RealInputTest : public ConversionFixture {
 protected:
  void SetUp() override { REQUIRE_TOOLS("ffmpeg", "sox", "bash"); }
  void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
  std::string answers(const std::string& wav, const std::string& out) { return "y\n" + wav + "\n" + out + "\nn\n"; }
};

constexpr size_t kRecord180 = 180 * 240 + 440;  // 180 rows, 11025 Hz mono at 25 fps

TEST_F(RealInputTest, DroppedFramesOfAVariableRateSourceRepeatThePicture) {
  // ffmpeg writes an empty frame chunk for each of the three dropped frames.
  run("ffmpeg -v error -f lavfi -i testsrc2=s=320x180:r=25 -t 4 "
      "-vf \"select='not(eq(n\\,10)+eq(n\\,11)+eq(n\\,40))',scale=320:180\" -vsync vfr '" +
      path("vfr.mp4") + "'");
  run("ffmpeg -v error -i '" + path("vfr.mp4") + "' -c:v rawvideo -pix_fmt rgb555le '" + path("vfr.avi") + "'");
  put("s.wav", wavFile(11025, 1, small_video::samples(100 * 440)));
  ProgramResult r = convert({path("vfr.avi")}, answers(path("s.wav"), path("vfr.tes")));
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  const std::vector<uint8_t> out = readBytes(path("vfr.tes"));
  ASSERT_EQ(out.size(), 14 + 100 * kRecord180);
  auto picture = [&](size_t frame) {
    auto at = out.begin() + static_cast<std::ptrdiff_t>(14 + frame * kRecord180);
    return std::vector<uint8_t>(at, at + 180 * 240);
  };
  EXPECT_TRUE(picture(10) == picture(9));
  EXPECT_TRUE(picture(11) == picture(9));
  EXPECT_TRUE(picture(40) == picture(39));
  // The moving pattern changes from frame to frame everywhere else.
  EXPECT_FALSE(picture(12) == picture(11));
  EXPECT_FALSE(picture(41) == picture(40));
  EXPECT_FALSE(picture(99) == picture(98));
}

TEST_F(RealInputTest, AStreamFromAPipeArrivesWhole) {
  // Written to a pipe, the main header cannot be patched: it counts 0 frames.
  // ffmpeg must not read the standard input it shares with the answers.
  put("s.wav", wavFile(11025, 1, small_video::samples(50 * 440)));
  ProgramResult r = runProgram("/bin/bash",
                               {"-c",
                                "exec \"$0\" <(ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=320x180:r=25 -t 2 "
                                "-c:v rawvideo -pix_fmt rgb555le -f avi -)",
                                AVI2TESSRA_BINARY},
                               answers(path("s.wav"), path("pipe.tes")));
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_NE(r.output.find("Frames:  0\r\n"), std::string::npos) << r.output;
  EXPECT_EQ(readBytes(path("pipe.tes")).size(), 14 + 50 * kRecord180);
}

TEST_F(RealInputTest, OrdinarySoundFilesAreRefusedAndTheirEightBitFormsAccepted) {
  run("ffmpeg -v error -f lavfi -i testsrc2=s=320x180:r=25 -t 0.2 -c:v rawvideo -pix_fmt rgb555le '" + path("v.avi") +
      "'");
  const struct {
    const char* name;
    const char* sox;
    const char* found;  // empty when accepted
  } cases[] = {
      {"cd.wav", "-r 44100 -c 2 -b 16", "format 1, 16 bits, 2 channels, 44100 Hz"},
      {"speech.wav", "-r 22050 -c 1 -b 16", "format 1, 16 bits, 1 channels, 22050 Hz"},
      {"high.wav", "-r 48000 -c 1 -b 8 -e unsigned-integer", "format 1, 8 bits, 1 channels, 48000 Hz"},
      {"mono8.wav", "-r 11025 -c 1 -b 8 -e unsigned-integer", ""},
      {"stereo8.wav", "-r 22050 -c 2 -b 8 -e unsigned-integer", ""},
  };
  for (const auto& c : cases) {
    run(std::string("sox -n ") + c.sox + " '" + path(c.name) + "' synth 0.3 sine 440");
    ProgramResult r = convert({path("v.avi")}, answers(path(c.name), path("o.tes")));
    const bool accepted = c.found[0] == 0;
    EXPECT_EQ(r.exitStatus, accepted ? 0 : 1) << c.name;
    EXPECT_EQ(r.output.find("(found: " + std::string(c.found) + ")!\r\n") != std::string::npos, !accepted)
        << c.name << r.output;
    EXPECT_EQ(r.output.find("samplerate: ") != std::string::npos, accepted) << c.name;
  }
}

TEST_F(RealInputTest, TheReadmesRecipeMakesInputsThatConvert) {
  // The two ffmpeg lines of the README, run as they stand on a 16:9 mp4.
  const std::string readme = readText(std::string(AVI2TESSRA_SOURCE_DIR) + "/README.md");
  std::vector<std::string> recipe;
  for (size_t at = readme.find("    ffmpeg -i in.mp4"); at != std::string::npos;
       at = readme.find("    ffmpeg -i in.mp4", at + 1)) {
    recipe.push_back(readme.substr(at + 4, readme.find('\n', at) - at - 4));
  }
  ASSERT_EQ(recipe.size(), 2u) << "the recipe's ffmpeg lines are not in the README";
  run("ffmpeg -v error -f lavfi -i testsrc2=s=1280x720:r=30 -f lavfi -i sine=f=440:r=44100 -t 4 "
      "-c:v libx264 -pix_fmt yuv420p -c:a aac '" +
      path("in.mp4") + "'");
  for (const std::string& line : recipe) run("cd '" + dir_.path() + "' && ffmpeg -v error" + line.substr(6));
  ProgramResult r = convert({path("video.avi")}, answers(path("sound.wav"), path("out.tes")));
  EXPECT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_NE(r.output.find("Vertical Resolution:  180\r\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("samplerate:  11000\r\n"), std::string::npos) << r.output;
  // Every frame the header counts (4 s at 25 a second, as ffmpeg's fps
  // filter rounds it), 180 rows each, and 440 samples: 11000 Hz is 440 a frame.
  const size_t at = r.output.find("Frames: ");
  ASSERT_NE(at, std::string::npos);
  const long frames = std::atol(r.output.c_str() + at + 8);
  EXPECT_GE(frames, 100);
  EXPECT_LE(frames, 101);
  const std::vector<uint8_t> out = readBytes(path("out.tes"));
  ASSERT_GE(out.size(), 14u);
  EXPECT_EQ(out[4] << 8 | out[5], 440);
  EXPECT_EQ(out.size(), 14 + static_cast<size_t>(frames) * kRecord180);
}

}  // namespace
