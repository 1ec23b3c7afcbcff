// tessra convert on the videos users have, made here by ffmpeg: what comes
// out has the right number of frames, pictures close to the source, and
// sound in step with them.

#include <sched.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "AllowedCpus.h"
#include "BlockMiss.h"
#include "ConversionFixture.h"
#include "PngFile.h"
#include "SmallVideo.h"
#include "TessraFile.h"
#include "Tools.h"

namespace {

class ConvertTest : public ConversionFixture {
 protected:
  void SetUp() override { REQUIRE_TOOLS("ffmpeg"); }
  void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
  ProgramResult tessra(const std::vector<std::string>& arguments) { return runProgram(TESSRA_BINARY, arguments, ""); }

  using Converted = TessraFile;
  Converted load(const std::string& name) { return TessraFile::load(path(name)); }

  // Peak signal to noise ratio of the first frame exported against the
  // source's first frame scaled to the same size by ffmpeg.
  double firstFramePsnr(const std::string& input, const std::string& converted, int height, const std::string& fit) {
    run("ffmpeg -v error -y -i '" + input + "' -frames:v 1 -vf '" + fit + "' -pix_fmt rgb24 -f rawvideo '" +
        path("ref.rgb") + "'");
    const ProgramResult r = tessra({"export", path(converted), path("export-" + converted + "/"), "--frames", "1-1"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    const PngPicture picture = readPng(path("export-" + converted) + "/frame-000001.png");
    const std::vector<uint8_t> reference = readBytes(path("ref.rgb"));
    EXPECT_EQ(picture.height, height);
    if (picture.rgb.size() != reference.size() || reference.empty()) return 0;
    double squares = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
      const double d = static_cast<double>(picture.rgb[i]) - reference[i];
      squares += d * d;
    }
    return 10 * std::log10(255.0 * 255.0 / (squares / reference.size()));
  }

  // The first record whose sound is not silent, or -1: louder than the
  // dither's noise, quieter than the beep brought to -16 LUFS.
  static int64_t firstSoundingRecord(const Converted& c) {
    for (size_t r = 0; r < c.records(); ++r) {
      const int8_t* block = c.sound(r, 0);
      for (int i = 0; i < c.samplesPerFrame; ++i)
        if (std::abs(block[i]) > 16) return static_cast<int64_t>(r);
    }
    return -1;
  }
};

// The sources: test pictures with a beep 2 seconds in, 4 seconds long.
const char kBeep[] = "-f lavfi -i \"aevalsrc='if(between(t,2,2.2),0.8*sin(2*PI*1000*t),0)':s=44100:c=stereo\"";

// One ordinary video for each common codec and container, a test of its own
// so that each conversion has its own time limit.
struct OrdinaryVideo {
  const char* name;
  const char* make;  // ffmpeg arguments after the inputs
  bool sound;
};
void PrintTo(const OrdinaryVideo& video, std::ostream* out) { *out << video.name; }

class OrdinaryVideoTest : public ConvertTest, public ::testing::WithParamInterface<OrdinaryVideo> {};

TEST_P(OrdinaryVideoTest, ConvertsInStep) {
  const OrdinaryVideo& c = GetParam();
  const std::string name = c.name;
  generate(std::string("-f lavfi -i testsrc2=s=640x360:r=30 ") + (c.sound ? kBeep : "") + " -t 4 " + c.make, name);
  const ProgramResult r = tessra({"convert", path(name), path(name + ".tes")});
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  const Converted converted = load(name + ".tes");
  EXPECT_EQ(converted.height, 180);
  EXPECT_EQ(converted.samplesPerFrame, 882);  // 22050 Hz at 25 frames per second
  EXPECT_EQ(converted.records(), 100u);
  EXPECT_TRUE(converted.endsOnARecord());
  EXPECT_GT(firstFramePsnr(path(name), name + ".tes", 180, "scale=320:180:flags=lanczos"), 20.0);
  // The beep at 2.0 s lands in record 50 of 25 a second.
  const int64_t beep = firstSoundingRecord(converted);
  if (c.sound) {
    EXPECT_GE(beep, 49);
    EXPECT_LE(beep, 50);
  } else {
    EXPECT_EQ(beep, -1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, OrdinaryVideoTest,
    ::testing::Values(OrdinaryVideo{"h264.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac", true},
                      OrdinaryVideo{"vp9.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus", true},
                      OrdinaryVideo{"mjpeg.avi", "-c:v mjpeg -q:v 3 -c:a pcm_s16le", true},
                      OrdinaryVideo{"pcm.mov", "-c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le", true},
                      OrdinaryVideo{"silent.mp4", "-c:v libx264 -pix_fmt yuv420p -an", false}),
    [](const ::testing::TestParamInfo<OrdinaryVideo>& video) {
      std::string name = video.param.name;
      for (char& ch : name)
        if (ch == '.') ch = '_';
      return name;
    });

// What is said of the sound: its rate where it changes, that there is none
// where the source has none (not a rate for sound that is not there), and
// nothing with --no-audio.
TEST_F(ConvertTest, TheSoundIsSaidAsItIs) {
  generate("-f lavfi -i testsrc2=s=320x200:r=25:d=1 -c:v libx264 -pix_fmt yuv420p", "silent.mp4");
  generate(
      "-f lavfi -i testsrc2=s=320x200:r=25:d=1 -f lavfi -i sine=r=44100:d=1 -c:v libx264 -pix_fmt yuv420p -c:a aac",
      "heard.mp4");
  const struct {
    const char* input;
    std::vector<std::string> options;
    const char* said;  // empty: nothing of the sound
  } cases[] = {
      {"silent.mp4", {}, "silent.mp4: holds no sound; the file carries silence"},
      {"silent.mp4", {"--no-audio"}, ""},
      {"heard.mp4", {"--rate", "11025"}, "sound at 11000 Hz: 440 samples per frame at 25 frames per second"},
      {"heard.mp4", {}, ""},  // 22050 Hz is 882 samples a frame as it is
      {"heard.mp4", {"--no-audio"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"convert", path(c.input), path("o.tes")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult r = tessra(arguments);
    std::string traced = c.input;
    for (const std::string& option : c.options) traced += " " + option;
    SCOPED_TRACE(traced);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    if (*c.said != 0) {
      EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    } else {
      EXPECT_EQ(r.output.find("sound"), std::string::npos) << r.output;
    }
    // A rate is said only for sound there is.
    if (std::string(c.input) == "silent.mp4") {
      EXPECT_EQ(r.output.find("sound at"), std::string::npos) << r.output;
    }
  }
}

TEST_F(ConvertTest, AspectRatiosCropAndPad) {
  generate("-f lavfi -i testsrc2=s=640x480:r=25 -t 1 -c:v libx264 -pix_fmt yuv420p", "four-three.mp4");
  // Anamorphic: 720 by 576 pixels shown 16:9.
  generate("-f lavfi -i testsrc2=s=720x576:r=25 -t 1 -vf setsar=64/45 -c:v libx264 -pix_fmt yuv420p", "anamorphic.mp4");
  const struct {
    const char* input;
    std::vector<std::string> options;
    int height;
    std::string fit;
    double psnr = 20;  // dB at least
  } cases[] = {
      // Taller than 320 by 216: its shape kept, between black bars.
      {"four-three.mp4", {}, 216, "scale=288:216:flags=lanczos,pad=320:216:16:0:black"},
      {"anamorphic.mp4", {}, 180, "scale=320:180:flags=lanczos"},
      // The whole picture in 134 by 100: more detail a pixel, more HAM fringes.
      {"four-three.mp4", {"--height", "100"}, 100, "scale=134:100:flags=lanczos,pad=320:100:93:0:black", 19},
      {"four-three.mp4", {"--fit", "crop"}, 216, "scale=320:240:flags=lanczos,crop=320:216"},
      {"anamorphic.mp4",
       {"--fit", "pad", "--height", "200"},
       200,
       "scale=320:180:flags=lanczos,pad=320:200:0:10:black"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + std::to_string(n));
    const std::string out = "fit" + std::to_string(n++) + ".tes";
    std::vector<std::string> arguments = {"convert", path(c.input), path(out)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult r = tessra(arguments);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(load(out).height, c.height);
    EXPECT_EQ(load(out).records(), 25u);
    EXPECT_GT(firstFramePsnr(path(c.input), out, c.height, c.fit), c.psnr);
  }
}

TEST_F(ConvertTest, AVariableRateSourceGivesAFrameForEachTime) {
  generate(
      "-f lavfi -i testsrc2=s=320x180:r=25 -t 4 "
      "-vf \"select='not(eq(n\\,10)+eq(n\\,11)+eq(n\\,40))'\" -vsync vfr -c:v libx264 -pix_fmt yuv420p",
      "vfr.mp4");
  const ProgramResult r = tessra({"convert", path("vfr.mp4"), path("vfr.tes"), "--no-audio"});
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  const Converted c = load("vfr.tes");
  ASSERT_EQ(c.records(), 100u);
  auto picture = [&](size_t frame) {
    auto at = c.bytes.begin() + static_cast<std::ptrdiff_t>(14 + frame * c.recordLength());
    return std::vector<uint8_t>(at, at + c.height * 240);
  };
  // A dropped time shows the picture before it (10, 11, 40): the one after
  // would be shown a whole frame before its time.
  EXPECT_TRUE(picture(10) == picture(9));
  EXPECT_TRUE(picture(11) == picture(9));
  EXPECT_FALSE(picture(12) == picture(11));
  EXPECT_TRUE(picture(40) == picture(39));
  EXPECT_FALSE(picture(41) == picture(40));
}

TEST_F(ConvertTest, StartDurationRateAndChannels) {
  generate(std::string("-f lavfi -i testsrc2=s=320x240:r=25 ") + kBeep + " -t 4 -c:v libx264 -pix_fmt yuv420p -c:a aac",
           "in.mp4");
  const ProgramResult r = tessra({"convert", path("in.mp4"), path("part.tes"), "--start", "1", "--duration", "2",
                                  "--fps", "10", "--rate", "22050", "--channels", "2"});
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_NE(r.output.find("sound at 22040 Hz: 2204 samples per frame at 10 frames per second"), std::string::npos)
      << r.output;
  const Converted c = load("part.tes");
  EXPECT_EQ(c.records(), 20u);
  EXPECT_EQ(c.channels, 2);
  EXPECT_EQ(c.samplesPerFrame, 2204);
  // The beep at 2.0 s of the source is 1.0 s into the part: record 10.
  const int64_t beep = firstSoundingRecord(c);
  EXPECT_GE(beep, 9);
  EXPECT_LE(beep, 10);
}

// A sound file of its own begins with the picture whatever its container's
// clock says: MPEG-TS starts it at 1.4 s, M4A at 0. With --start both
// begin that far in.
TEST_F(ConvertTest, AnAudioFileBeginsWithThePictureWhereverItsClockStarts) {
  generate("-f lavfi -i testsrc2=s=320x240:r=25 -t 4 -c:v libx264 -pix_fmt yuv420p", "silent.mp4");
  generate(std::string(kBeep) + " -t 4 -c:a mp2 -f mpegts", "beep.ts");
  generate(std::string(kBeep) + " -t 4 -c:a aac", "beep.m4a");
  const struct {
    const char* sound;
    double start;
  } cases[] = {{"beep.ts", 0}, {"beep.ts", 1.5}, {"beep.m4a", 0}, {"beep.m4a", 1.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sound) + " from " + std::to_string(c.start));
    const ProgramResult r = tessra({"convert", path("silent.mp4"), path("o.tes"), "--audio", path(c.sound), "--start",
                                    std::to_string(c.start), "--duration", "2.5", "--loudness", "off"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    // The beep at 2.0 s of the sound.
    const int64_t expected = std::llround((2.0 - c.start) * 25);
    const int64_t beep = firstSoundingRecord(load("o.tes"));
    EXPECT_GE(beep, expected - 1);
    EXPECT_LE(beep, expected);
  }
}

TEST_F(ConvertTest, TheSameBytesAsAvi2tessraForItsOwnInputs) {
  const struct {
    const char* video;
    const char* sound;
    const char* rate;
    const char* channels;
    bool dithering;
  } cases[] = {
      {"ffmpeg_video.avi", "sox_stereo.wav", "22050", "2", true},
      {"ffmpeg_video_audio.avi", "ffmpeg_mono.wav", "11025", "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    ProgramResult a = convert(
        {fixture(c.video)}, "y\n" + fixture(c.sound) + "\n" + path("a.tes") + "\n" + (c.dithering ? "y" : "n") + "\n");
    ASSERT_EQ(a.exitStatus, 0);
    ProgramResult t =
        tessra({"convert", fixture(c.video), path("t.tes"), "--audio", fixture(c.sound), "--rate", c.rate, "--channels",
                c.channels, "--dither", c.dithering ? "on" : "off", "--exact-rate", "off", "--encoder", "greedy"});
    ASSERT_EQ(t.exitStatus, 0) << t.output;
    EXPECT_TRUE(readBytes(path("a.tes")) == readBytes(path("t.tes")));
  }
}

TEST_F(ConvertTest, BadInputsAndOutputsAreNamedAndEndWithStatusOne) {
  // A full device of the test's own.
  MAKE_DEVICE_NODE(path("full"), 1, 7);
  put("text.mp4", {'h', 'e', 'l', 'l', 'o', '\n'});
  put("empty.mp4", {});
  generate("-f lavfi -i sine=f=440 -t 1", "sound.wav");
  generate("-f lavfi -i testsrc2=s=320x240:r=25 -t 2 -c:v libx264 -pix_fmt yuv420p", "ok.mp4");
  std::vector<uint8_t> cut = readBytes(path("ok.mp4"));
  cut.resize(cut.size() / 3);
  put("cut.mp4", cut);
  const struct {
    std::vector<std::string> arguments;
    std::string named;
  } cases[] = {
      {{"convert", path("absent.mp4"), path("o.tes")}, path("absent.mp4")},
      {{"convert", path("text.mp4"), path("o.tes")}, path("text.mp4")},
      {{"convert", path("empty.mp4"), path("o.tes")}, path("empty.mp4")},
      {{"convert", path("sound.wav"), path("o.tes"), "--no-audio"}, "holds no video stream"},
      {{"convert", path("cut.mp4"), path("o.tes")}, path("cut.mp4")},
      {{"convert", path("ok.mp4"), path("no/such/dir.tes")}, path("no/such/dir.tes")},
      // A folder that takes no new file is named, not the output.
      {{"convert", path("ok.mp4"), path("ok.mp4/o.tes")},
       path("ok.mp4") + ": Not a directory (the new " + path("ok.mp4/o.tes") + " is made in this folder)"},
      {{"convert", path("ok.mp4"), path("ok.mp4")}, "must not be one of the inputs"},
      {{"convert", path("ok.mp4"), path("full")}, "No space left on device"},
      {{"convert"}, "convert takes an INPUT and an OUTPUT"},
      {{"convert", path("ok.mp4"), path("o.tes"), path("third.tes")}, "convert takes an INPUT and an OUTPUT"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--fit", "stretch"}, "--fit takes aspect, crop or pad"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--rate", "44100"}, "--rate takes a whole number from 110 to 32767"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--dither", "yes"},
       "--dither takes auto, off, rows, checkerboard or on"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--encoder", "greedy", "--dither", "rows"},
       "--dither rows needs the optimal encoder"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--encoder", "best"}, "--encoder takes optimal or greedy"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--error", "lab"}, "--error takes perceptual or rgb"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--error", "perceptual", "--weights", "2,4,3"},
       "--weights counts with --error rgb only"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--encoder", "greedy", "--error", "perceptual"},
       "--error perceptual needs the optimal encoder"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--steady", "1"}, "--steady takes on or off"},
      // A weight too large for an int is refused, not wrapped into the range.
      {{"convert", path("ok.mp4"), path("o.tes"), "--weights", "4294967297,1,1"},
       "--weights takes three whole numbers from 1 to 8"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--weights", "1,1,18446744073709551617"},
       "--weights takes three whole numbers from 1 to 8"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--weights", "9,1,1"},
       "--weights takes three whole numbers from 1 to 8"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--weights", "2,4"},
       "--weights takes three whole numbers from 1 to 8"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--weights", "2,4,3,"},
       "--weights takes three whole numbers from 1 to 8"},
      {{"convert", path("ok.mp4"), path("o.tes"), "--max-rate", "1e300"}, "--max-rate takes at most 1024G"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = tessra(c.arguments);
    EXPECT_EQ(r.exitStatus, 1) << c.named << "\n" << r.output;
    EXPECT_NE(r.output.find(c.named), std::string::npos) << r.output;
  }
}

TEST_F(ConvertTest, AnAnimatedWebPIsNamedForWhatItIs) {
  generate("-f lavfi -i testsrc=s=160x120:r=10 -t 1 -c:v libwebp_anim -loop 0", "anim.webp");
  const ProgramResult r = tessra({"convert", path("anim.webp"), path("o.tes")});
  // An FFmpeg whose WebP decoder reads animations converts it; one whose
  // decoder reads stills alone says so, never that the file holds nothing.
  if (r.exitStatus == 0) {
    EXPECT_GT(readBytes(path("o.tes")).size(), 14u);
  } else {
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.output.find(path("anim.webp") + ": is an animated WebP, which this FFmpeg cannot decode"),
              std::string::npos)
        << r.output;
  }
}

TEST_F(ConvertTest, TheLargestMovingPictureIsTakenAndAnyStreamCanBeAskedFor) {
  // Video 0 is 320x240 (216 rows), video 1 1280x720 (180 rows); sound 0 is
  // silence, sound 1 a tone, both mono: the first is taken, as ffmpeg does.
  generate(
      "-f lavfi -i testsrc=s=320x240:r=25:d=2 -f lavfi -i testsrc2=s=1280x720:r=25:d=2 "
      "-f lavfi -i anullsrc=r=22050:cl=mono:d=2 -f lavfi -i sine=f=440:d=2 "
      "-map 0 -map 1 -map 2 -map 3 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest",
      "two.mkv");
  auto loudest = [](const TessraFile& file) {
    int most = 0;
    for (size_t k = 0; k < file.records(); ++k)
      for (int i = 0; i < file.samplesPerFrame; ++i) most = std::max(most, std::abs(int{file.sound(k, 0)[i]}));
    return most;
  };
  const struct {
    std::vector<std::string> options;
    int16_t height;
    bool sound;
  } taken[] = {
      {{}, 180, false},
      {{"--video-stream", "0"}, 216, false},
      {{"--video-stream", "1", "--audio-stream", "0"}, 180, false},
      {{"--audio-stream", "1"}, 180, true},
  };
  for (const auto& c : taken) {
    std::vector<std::string> arguments = {"convert", path("two.mkv"), path("o.tes")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult r = tessra(arguments);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const TessraFile file = TessraFile::load(path("o.tes"));
    EXPECT_EQ(file.height, c.height) << r.output;
    EXPECT_EQ(loudest(file) > 20, c.sound) << loudest(file);
  }
  // A cover picture, larger than the video, is not what the video shows.
  generate(
      "-f lavfi -i testsrc=s=320x240:r=25:d=2 -f lavfi -i color=c=red:s=1280x720:d=1 -map 0 -map 1 "
      "-frames:v:1 1 -c:v:0 libx264 -pix_fmt yuv420p -c:v:1 mjpeg -disposition:v:1 attached_pic",
      "cover.mp4");
  ASSERT_EQ(tessra({"convert", path("cover.mp4"), path("c.tes")}).exitStatus, 0);
  EXPECT_EQ(TessraFile::load(path("c.tes")).height, 216);

  const struct {
    std::vector<std::string> options;
    std::string said;
  } refused[] = {
      {{"--video-stream", "2"},
       path("two.mkv") + ": has no video stream 2; its video streams: 0 (320x240 h264), 1 (1280x720 h264)"},
      {{"--audio-stream", "2"},
       path("two.mkv") + ": has no sound stream 2; its sound streams: 0 (22050 Hz 1 ch aac), 1 (44100 Hz 1 ch aac)"},
      {{"--video-stream", "x"}, "--video-stream takes a whole number from 0 to 999"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> arguments = {"convert", path("two.mkv"), path("o.tes")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult r = tessra(arguments);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
  }
}

// A sunset sky, smooth from orange to blue: undithered it shows as bands a
// 4-bit step apart; by default what each row misses is carried into the
// rows below, so that the mean of each small area comes near the sky's.
TEST_F(ConvertTest, TheErrorIsPerceptualByDefaultAndWeightsAloneAskForRgb) {
  generate("-f lavfi -i testsrc2=s=320x200:r=25 -frames:v 1 -pix_fmt rgb24", "pattern.png");
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"default.tes", {}},
      {"perceptual.tes", {"--error", "perceptual"}},
      {"rgb.tes", {"--error", "rgb"}},
      {"weights.tes", {"--weights", "4,6,3"}},
      {"rgb-weights.tes", {"--error", "rgb", "--weights", "4,6,3"}},
  };
  for (const auto& [name, options] : runs) {
    std::vector<std::string> arguments = {"convert", path("pattern.png"), path(name), "--no-audio", "--duration", "0.04"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProgramResult r = tessra(arguments);
    ASSERT_EQ(r.exitStatus, 0) << name << "\n" << r.output;
  }
  EXPECT_EQ(load("default.tes").bytes, load("perceptual.tes").bytes);
  // 4,6,3 are the rgb error's own weights with --dither auto.
  EXPECT_EQ(load("weights.tes").bytes, load("rgb.tes").bytes);
  EXPECT_EQ(load("rgb-weights.tes").bytes, load("rgb.tes").bytes);
  EXPECT_NE(load("default.tes").bytes, load("rgb.tes").bytes);
}

TEST_F(ConvertTest, ASkyIsDitheredByDefaultSoThatItDoesNotBand) {
  generate(
      "-f lavfi -i gradients=s=320x200:c0=0xff8030:c1=0x2040a0:x0=0:y0=0:x1=0:y1=199:nb_colors=2 "
      "-frames:v 1 -pix_fmt rgb24",
      "sky.png");
  run("ffmpeg -v error -y -i '" + path("sky.png") + "' -pix_fmt rgb24 -f rawvideo '" + path("sky.rgb") + "'");
  const std::vector<uint8_t> sky = readBytes(path("sky.rgb"));
  ASSERT_EQ(sky.size(), 320u * 200 * 3);
  // How banded the sky is shown (BlockMiss.h).
  auto bandMiss = [&](const std::string& name) {
    const Converted c = load(name);
    EXPECT_EQ(c.height, 200);
    if (c.records() == 0 || c.height != 200) return 1e9;
    std::vector<HamColourRow> shown;
    for (int y = 0; y < 200; ++y) shown.push_back(c.shown(0, y));
    return blockMiss(320, 200, [&](int x, int y, int component) {
      const HamColour& h = shown[y][x];
      const int level = 17 * (component == 0 ? h.red : component == 1 ? h.green : h.blue);
      return level - sky[(y * 320 + x) * 3 + component];
    });
  };
  for (const auto& [name, options] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"default.tes", {}}, {"auto.tes", {"--dither", "auto"}}, {"off.tes", {"--dither", "off"}}}) {
    std::vector<std::string> arguments = {"convert", path("sky.png"), path(name), "--no-audio", "--duration", "0.04"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProgramResult r = tessra(arguments);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
  }
  EXPECT_EQ(load("default.tes").bytes, load("auto.tes").bytes);
  const double banded = bandMiss("off.tes"), dithered = bandMiss("default.tes");
  EXPECT_LT(dithered * 2, banded) << dithered << " against " << banded << " undithered";
}

TEST_F(ConvertTest, TheBytesAreTheSameOnAnyNumberOfProcessors) {
  // The encoder takes a thread for each processor it may run on; a process
  // held to fewer (taskset, a container's cpuset) makes the same file.
  generate("-f lavfi -i testsrc2=s=320x200:r=25 -vf noise=alls=40:allf=t -t 0.4 -pix_fmt yuv420p", "noisy.mkv");
  const std::vector<int> cpus = allowedCpus();
  ASSERT_FALSE(cpus.empty());
  for (const char* dither : {"auto", "off"}) {
    SCOPED_TRACE(dither);
    const std::vector<std::string> arguments = {"convert", path("noisy.mkv"), "", "--no-audio", "--dither", dither};
    std::vector<uint8_t> whole;
    for (const size_t count : {cpus.size(), size_t{1}, size_t{2}, size_t{3}}) {
      if (count > cpus.size()) continue;
      SCOPED_TRACE(count);
      const std::string out = path("noisy-" + std::to_string(count) + "-" + dither + ".tes");
      std::vector<std::string> named = arguments;
      named[2] = out;
      // The child inherits the mask of the thread that starts it.
      ProgramResult r;
      std::thread starter([&] {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &mask);
        if (sched_setaffinity(0, sizeof mask, &mask) == 0) r = tessra(named);
      });
      starter.join();
      ASSERT_EQ(r.exitStatus, 0) << r.output;
      const Converted converted = TessraFile::load(out);
      ASSERT_EQ(converted.records(), 10u);
      const std::vector<uint8_t> bytes = readBytes(out);
      if (whole.empty()) {
        whole = bytes;
      } else {
        EXPECT_TRUE(bytes == whole);
      }
    }
  }
}

TEST_F(ConvertTest, SoundAloneIsShownWithABlackPicture) {
  const struct {
    const char* name;
    const char* codec;
  } files[] = {{"song.ogg", "libvorbis"}, {"song.wav", "pcm_s16le"}, {"song.mp3", "libmp3lame"}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    generate(std::string("-f lavfi -i sine=f=440:d=3 -c:a ") + f.codec, f.name);
    const ProgramResult r = tessra({"convert", path(f.name), path("o.tes")});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find(path(f.name) + ": holds sound alone, shown with a black picture"), std::string::npos)
        << r.output;
    const TessraFile file = TessraFile::load(path("o.tes"));
    EXPECT_EQ(file.height, 216);
    // 3 s at 25 frames a second, every frame black, the tone heard.
    EXPECT_NEAR(static_cast<double>(file.records()), 75, 1);
    int loudest = 0;
    bool black = true;
    for (size_t k = 0; k < file.records(); ++k) {
      for (int y = 0; y < file.height; ++y) {
        for (const HamColour& c : file.shown(k, y)) black = black && c == HamColour{};
      }
      for (int i = 0; i < file.samplesPerFrame; ++i) loudest = std::max(loudest, std::abs(int{file.sound(k, 0)[i]}));
    }
    EXPECT_TRUE(black);
    EXPECT_GT(loudest, 20);  // silence is 0
  }
}

// A start at or past the end of sound alone is said with its length, as for
// a video, and the old output kept; one before the end converts the rest.
TEST_F(ConvertTest, AStartPastTheEndOfSoundAloneIsSaid) {
  const std::string tone = "-f lavfi -i sine=f=440:d=10 ";
  generate(tone + "-c:a libmp3lame", "tone.mp3");
  generate(tone + "-c:a libvorbis", "tone.ogg");
  generate(tone + "-c:a pcm_s16le", "tone.wav");
  generate(tone + "-c:a flac", "tone.flac");
  generate(tone +
               "-f lavfi -i color=c=red:s=64x64:d=0.04 -map 0 -map 1 -frames:v 1 -c:a libmp3lame -c:v mjpeg "
               "-disposition:v attached_pic",
           "cover.mp3");
  const struct {
    const char* name;
    bool standardInput;
    std::vector<std::string> options;
  } inputs[] = {{"tone.mp3", false, {}}, {"cover.mp3", false, {}},
                {"tone.ogg", false, {}}, {"tone.wav", false, {}},
                {"tone.flac", true, {}}, {"tone.ogg", true, {}},
                {"tone.wav", true, {}},  {"tone.ogg", false, {"--picture", "waves"}}};
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  auto quoted = [](const std::string& name) {
    std::string q = "'";
    q += name;
    q += '\'';
    return q;
  };
  for (const auto& input : inputs) {
    for (const char* start : {"12", "10", "1:00", "9.5"}) {
      // An mp3 ends within a frame of its length, its codec's padding cut.
      if (std::string(start) == "10" && std::string(input.name).find(".mp3") != std::string::npos) continue;
      const std::string given = input.standardInput ? std::string("standard input") : path(input.name);
      SCOPED_TRACE(given + " from " + start);
      put("o.tes", old);
      std::string line;
      if (input.standardInput) {
        line += "cat ";
        line += quoted(path(input.name));
        line += " | ";
      }
      line += TESSRA_BINARY;
      line += " convert ";
      line += input.standardInput ? std::string("-") : quoted(path(input.name));
      line += ' ';
      line += quoted(path("o.tes"));
      line += " --encoder greedy --start ";
      line += start;
      for (const std::string& option : input.options) {
        line += ' ';
        line += option;
      }
      const ProgramResult r = runProgram("/bin/sh", {"-c", line}, "");
      if (std::string(start) == "9.5") {
        // Half a second left, and what the codec adds at its end.
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        EXPECT_NEAR(static_cast<double>(TessraFile::load(path("o.tes")).records()), 12.5, 3);
        continue;
      }
      EXPECT_EQ(r.exitStatus, 1) << r.output;
      const std::string secondsAsked = std::string(start) == "1:00" ? "60" : start;
      EXPECT_NE(r.output.find(given + ": --start " + secondsAsked + " s lies past its end (it lasts 10"),
                std::string::npos)
          << r.output;
      EXPECT_EQ(readBytes(path("o.tes")), old);
    }
  }
}

TEST_F(ConvertTest, SoundAloneCanShowItsWavesOrItsSpectrum) {
  // A tone loud and soft by turns, so that the pictures change.
  generate("-f lavfi -i \"sine=f=440:d=3,volume='if(lt(mod(t,1),0.5),1,0.1)':eval=frame\" -c:a libvorbis", "tone.ogg");
  // The same at the fastest rate taken, which is brought down before it is
  // drawn.
  generate("-f lavfi -i \"sine=f=440:r=768000:d=3,volume='if(lt(mod(t,1),0.5),1,0.1)':eval=frame\" -c:a pcm_s16le",
           "fast.wav");
  auto litPixels = [](const TessraFile& file, size_t k) {
    int lit = 0;
    for (int y = 0; y < file.height; ++y) {
      for (const HamColour& c : file.shown(k, y)) lit += c.red + c.green + c.blue > 6;
    }
    return lit;
  };
  for (const char* input : {"tone.ogg", "fast.wav"}) {
    for (const char* picture : {"waves", "spectrum"}) {
      // From standard input the sound and the pictures share one reader.
      const std::vector<uint8_t> bytes = readBytes(path(input));
      for (const bool fromStandardInput : {false, true}) {
        SCOPED_TRACE(std::string(input) + ": " + picture + (fromStandardInput ? " from standard input" : ""));
        const ProgramResult r = fromStandardInput
                                    ? runProgram(TESSRA_BINARY, {"convert", "-", path("o.tes"), "--picture", picture},
                                                 std::string(bytes.begin(), bytes.end()))
                                    : tessra({"convert", path(input), path("o.tes"), "--picture", picture});
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        EXPECT_NE(r.output.find(std::string("holds sound alone, shown with its ") + picture), std::string::npos)
            << r.output;
        const TessraFile file = TessraFile::load(path("o.tes"));
        EXPECT_NEAR(static_cast<double>(file.records()), 75, 2);
        // Something is drawn, and it is not the same loud and soft.
        const int loud = litPixels(file, 5), soft = litPixels(file, 18);
        EXPECT_GT(loud, 200);
        EXPECT_NE(loud, soft);
      }
    }
  }
  const ProgramResult refused = tessra({"convert", path("tone.ogg"), path("o.tes"), "--picture", "bars"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.output.find("--picture takes black, waves or spectrum"), std::string::npos) << refused.output;
}

TEST_F(ConvertTest, OnlyTheInputItselfIsOpened) {
  // A concat script and a playlist naming other local files, and a network
  // address: none of them is followed.
  generate("-f lavfi -i testsrc2=s=320x240:r=25 -t 1 -c:v libx264 -pix_fmt yuv420p", "part.mp4");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"list.ffconcat", "ffconcat version 1.0\nfile part.mp4\n"},
      {"list.m3u8",
       "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\npart.mp4\n#EXTINF:1,\n"
       "http://127.0.0.1:9/x.ts\n#EXT-X-ENDLIST\n"},
  };
  for (const auto& c : cases) {
    put(c.name, std::vector<uint8_t>(c.text.begin(), c.text.end()));
    const ProgramResult r = tessra({"convert", path(c.name), path("o.tes")});
    EXPECT_EQ(r.exitStatus, 1) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(path(c.name)), std::string::npos) << r.output;
    // Nothing of the file the list names was converted.
    struct stat info;
    EXPECT_TRUE(stat(path("o.tes").c_str(), &info) != 0 || info.st_size <= 14) << c.name;
  }
}

TEST_F(ConvertTest, StandardInputIsAnInput) {
  generate("-f lavfi -i testsrc2=s=320x240:r=25 -t 1 -c:v libx264 -pix_fmt yuv420p -f matroska", "in.mkv");
  const ProgramResult r = runProgram(
      "/bin/sh", {"-c", "exec \"$0\" convert - '" + path("o.tes") + "' < '" + path("in.mkv") + "'", TESSRA_BINARY}, "");
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_EQ(load("o.tes").records(), 25u);
}

}  // namespace
