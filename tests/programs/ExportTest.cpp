// tessra export to something that can be sent: movies and animations that
// ffmpeg reads back as the frames a display shows, with their sound, in
// step to the end; and tessra sheet.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ConversionFixture.h"
#include "PngFile.h"
#include "ProgramRun.h"
#include "TessraFile.h"
#include "Tools.h"

namespace {

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class ExportTest : public ConversionFixture {
 protected:
  void SetUp() override { REQUIRE_TOOLS("ffmpeg", "ffprobe"); }
  ProgramResult tessra(const std::vector<std::string>& arguments) { return runProgram(TESSRA_BINARY, arguments, ""); }

  // Converts a generated clip of `seconds` (with `video` and `audio` lavfi
  // sources) into `name`.tes with the quick encoder.
  TessraFile convertClip(const std::string& video, const std::string& audio, int seconds, const std::string& name) {
    generate("-f lavfi -i \"" + video + "\" -f lavfi -i \"" + audio + "\" -t " + std::to_string(seconds) +
                 " -c:v libx264 -pix_fmt yuv420p -c:a aac",
             name + ".mp4");
    const ProgramResult r =
        tessra({"convert", path(name + ".mp4"), path(name + ".tes"), "--encoder", "greedy", "--dither", "off"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    return TessraFile::load(path(name + ".tes"));
  }

  // Frame k of `file` as a display shows it, 8-bit RGB, each pixel `scale`
  // times across and down.
  static std::vector<uint8_t> displayed(const TessraFile& file, size_t k, int scale) {
    const int width = 320 * scale;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * file.height * scale * 3);
    for (int y = 0; y < file.height * scale; ++y) {
      const HamColourRow row = file.shown(k, y / scale);
      for (int x = 0; x < width; ++x) {
        uint8_t* pixel = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        pixel[0] = static_cast<uint8_t>(17 * row[x / scale].red);
        pixel[1] = static_cast<uint8_t>(17 * row[x / scale].green);
        pixel[2] = static_cast<uint8_t>(17 * row[x / scale].blue);
      }
    }
    return rgb;
  }
};

TEST_F(ExportTest, MoviesAndAnimationsHoldTheFramesShownAndTheirSound) {
  const TessraFile file = convertClip("testsrc2=s=320x200:r=25", "sine=f=440:b=4:r=44100", 2, "clip");
  ASSERT_EQ(file.records(), 50u);
  // By the file's clock: 3579545 Hz ticks, its period and samples a frame.
  const double seconds = 50 * file.frameSeconds();
  const struct {
    const char* name;
    std::vector<std::string> options;
    int scale;
    bool exact;       // decodes to exactly the frames shown
    double mostMiss;  // else at most this mean miss, in levels a component
    bool sound;
  } cases[] = {
      // By default, scaled to 720 rows or more: 4 times 200.
      {"a.mp4", {}, 4, false, 3.0, true},
      {"a.webm", {"--scale", "2"}, 2, false, 4.0, true},
      {"lossless.mkv", {"--lossless", "--scale", "2"}, 2, true, 0, true},
      {"lossless.mp4", {"--lossless", "--scale", "1"}, 1, true, 0, true},
      {"a.gif", {"--scale", "1"}, 1, false, 6.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"export", path("clip.tes"), path(c.name)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult r = tessra(arguments);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find("50 frames exported to " + path(c.name)), std::string::npos) << r.output;

    // Every frame, in order, as ffmpeg decodes it.
    const std::vector<uint8_t> decoded = commandOutput("ffmpeg -v error -i '" + path(c.name) +
                                                       "' -map 0:v -f rawvideo -pix_fmt rgb24 -vsync passthrough -");
    const size_t frameBytes = static_cast<size_t>(320 * c.scale) * 200 * c.scale * 3;
    ASSERT_EQ(decoded.size(), 50 * frameBytes);
    double miss = 0;
    for (size_t k = 0; k < 50; ++k) {
      const std::vector<uint8_t> shown = displayed(file, k, c.scale);
      const uint8_t* got = decoded.data() + k * frameBytes;
      if (c.exact) {
        ASSERT_TRUE(std::equal(shown.begin(), shown.end(), got)) << "frame " << k;
      }
      for (size_t i = 0; i < frameBytes; ++i) miss += std::abs(shown[i] - got[i]);
    }
    miss /= 50.0 * frameBytes;
    if (!c.exact) {
      EXPECT_LE(miss, c.mostMiss);
    }

    // The whole lasts as long as the file, to a hundredth of a second (a
    // GIF's tick).
    const double duration = std::atof(
        text(commandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path(c.name) + "'"))
            .c_str());
    EXPECT_NEAR(duration, seconds, 0.011);
    if (c.sound) {
      // Decoded, the sound is as long as the file's, within a frame.
      const std::vector<uint8_t> sound =
          commandOutput("ffmpeg -v error -i '" + path(c.name) + "' -map 0:a -f s16le -ac 1 -ar 48000 -");
      EXPECT_NEAR(static_cast<double>(sound.size()) / 2 / 48000, seconds, 0.04);
    }
  }
}

TEST_F(ExportTest, AFlashAndABeepStayTogetherToTheEndOfAMinute) {
  const TessraFile file = convertClip(
      "color=c=black:s=160x100:r=25:d=60,drawbox=w=160:h=100:color=white:t=fill:enable='between(t,59,59.19)'",
      "aevalsrc='if(between(t,59,59.19),0.8*sin(2*PI*1000*t),0)':s=44100:d=60", 60, "minute");
  ASSERT_GE(file.records(), 1500u);
  ASSERT_EQ(tessra({"export", path("minute.tes"), path("minute.mp4"), "--scale", "1"}).exitStatus, 0);
  const double frameLength = file.frameSeconds();

  const std::vector<uint8_t> pictures = commandOutput("ffmpeg -v error -i '" + path("minute.mp4") +
                                                      "' -vf scale=8:5,format=gray -f rawvideo -vsync passthrough -");
  ASSERT_EQ(pictures.size(), file.records() * 40);
  size_t flash = 0;
  while (flash < file.records() && pictures[flash * 40 + 20] < 128) ++flash;
  const std::vector<uint8_t> sound =
      commandOutput("ffmpeg -v error -i '" + path("minute.mp4") + "' -f s16le -ac 1 -ar 48000 -");
  size_t beep = 0;
  auto sample = [&](size_t i) { return static_cast<int16_t>(sound[2 * i] | sound[2 * i + 1] << 8); };
  while (2 * beep + 1 < sound.size() && std::abs(sample(beep)) < 8000) ++beep;
  const double flashAt = flash * frameLength, beepAt = beep / 48000.0;
  // Frame 1475 of 25 a second, played by the file's own clock.
  EXPECT_NEAR(flashAt, 59 * 25 * frameLength, 0.1);
  EXPECT_NEAR(beepAt, flashAt, frameLength) << "flash at " << flashAt << " s, beep at " << beepAt << " s";
}

TEST_F(ExportTest, WrongKindsAndOptionsAreRefused) {
  convertClip("testsrc2=s=320x200:r=25", "sine=f=440:r=44100", 1, "short");
  const struct {
    std::vector<std::string> arguments;
    std::string said;
  } cases[] = {
      {{"export", path("short.tes"), path("a.gif"), "--lossless"}, "--lossless takes mkv, mp4, webm"},
      {{"export", path("short.tes"), path("a.avi"), "--format", "avi"}, "export makes mp4, mkv, webm, mov, gif"},
      {{"export", path("short.tes"), path("frames"), "--lossless"}, "--lossless is for a movie"},
      {{"export", path("short.tes"), path("a.mp4"), "--sheet"}, "--sheet writes into a folder"},
      {{"sheet", path("short.tes"), path("s.png"), "--count", "0"}, "--count takes a whole number from 1 to 500"},
      {{"sheet", path("short.tes"), path("s.png"), "--every", "0.001"}, "makes more than 500 frames"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = tessra(c.arguments);
    EXPECT_EQ(r.exitStatus, 1) << c.said;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
  }
  struct stat info;
  EXPECT_NE(stat(path("a.gif").c_str(), &info), 0);
}

TEST_F(ExportTest, ASheetShowsTheFramesAskedForWithTheirTimes) {
  convertClip("testsrc2=s=320x200:r=25", "sine=f=440:r=44100", 2, "two");
  ProgramResult r = tessra({"sheet", path("two.tes"), path("s.png"), "--count", "5", "--columns", "2"});
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_NE(r.output.find("a sheet of 5 frames written to " + path("s.png")), std::string::npos) << r.output;
  PngPicture sheet = readPng(path("s.png"));
  EXPECT_EQ(sheet.width, 2 * 328 + 8);
  // Three rows of frames 200 high, each with its time under it.
  EXPECT_EQ(sheet.height, 3 * (200 + 10 + 16) + 8);
  r = tessra({"sheet", path("two.tes"), path("e.png"), "--every", "0.5"});
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_NE(r.output.find("a sheet of 4 frames"), std::string::npos) << r.output;
  r = tessra({"sheet", path("two.tes"), path("one.png"), "--frames", "7-7"});
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_NE(r.output.find("a sheet of 1 frame written"), std::string::npos) << r.output;
}

// One frame of an animated WebP: where it goes on the canvas, how long it
// shows, and its picture as a still WebP file of its own.
struct WebpFrame {
  int x = 0, y = 0, width = 0, height = 0, milliseconds = 0;
  bool blends = false, disposes = false;
  std::vector<uint8_t> still;
};

uint32_t littleEndian(const std::vector<uint8_t>& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
  return value;
}

// The frames of an animated WebP, from its ANMF chunks; the canvas's size
// from its VP8X chunk.
std::vector<WebpFrame> webpFrames(const std::vector<uint8_t>& bytes, int& canvasWidth, int& canvasHeight) {
  std::vector<WebpFrame> frames;
  if (bytes.size() < 12 || text({bytes.begin(), bytes.begin() + 4}) != "RIFF") return frames;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string tag = text({bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4});
    const size_t size = littleEndian(bytes, at + 4, 4);
    const size_t body = at + 8;
    if (body + size > bytes.size()) break;
    if (tag == "VP8X") {
      canvasWidth = static_cast<int>(littleEndian(bytes, body + 4, 3)) + 1;
      canvasHeight = static_cast<int>(littleEndian(bytes, body + 7, 3)) + 1;
    }
    if (tag == "ANMF") {
      WebpFrame frame;
      frame.x = 2 * static_cast<int>(littleEndian(bytes, body, 3));
      frame.y = 2 * static_cast<int>(littleEndian(bytes, body + 3, 3));
      frame.width = static_cast<int>(littleEndian(bytes, body + 6, 3)) + 1;
      frame.height = static_cast<int>(littleEndian(bytes, body + 9, 3)) + 1;
      frame.milliseconds = static_cast<int>(littleEndian(bytes, body + 12, 3));
      frame.blends = (bytes[body + 15] & 2) == 0;
      frame.disposes = (bytes[body + 15] & 1) != 0;
      // The frame's own chunks (ALPH, VP8, VP8L) behind a still's header,
      // which declares the alpha that may come with them.
      const std::vector<uint8_t> chunks(bytes.begin() + static_cast<long>(body) + 16,
                                        bytes.begin() + static_cast<long>(body + size));
      std::vector<uint8_t> vp8x = {'V', 'P', '8', 'X', 10, 0, 0, 0, 0x10, 0, 0, 0};
      for (const int value : {frame.width - 1, frame.height - 1}) {
        for (int i = 0; i < 3; ++i) vp8x.push_back(static_cast<uint8_t>(value >> (8 * i)));
      }
      frame.still = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
      frame.still.insert(frame.still.end(), vp8x.begin(), vp8x.end());
      frame.still.insert(frame.still.end(), chunks.begin(), chunks.end());
      const uint32_t riff = static_cast<uint32_t>(frame.still.size() - 8);
      for (int i = 0; i < 4; ++i) frame.still[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(riff >> (8 * i));
      frames.push_back(frame);
    }
    at = body + size + size % 2;
  }
  return frames;
}

TEST_F(ExportTest, AnAnimatedWebPShowsEachFrameForItsTime) {
  const TessraFile file = convertClip("testsrc2=s=320x200:r=25", "sine=f=440:r=44100", 1, "short");
  ASSERT_EQ(file.records(), 25u);
  // A frame lasts as the file's sound clock says; the frames start on the
  // millisecond nearest their time.
  const double frameSeconds = file.frameSeconds();
  const struct {
    const char* name;
    std::vector<std::string> options;
    double mostMiss;  // mean miss in levels a component; 0: exact
  } cases[] = {
      {"a.webp", {"--scale", "1"}, 4.0},
      {"lossless.webp", {"--scale", "1", "--lossless"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"export", path("short.tes"), path(c.name)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult r = tessra(arguments);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    int canvasWidth = 0, canvasHeight = 0;
    const std::vector<WebpFrame> frames = webpFrames(readBytes(path(c.name)), canvasWidth, canvasHeight);
    ASSERT_EQ(frames.size(), 25u);
    ASSERT_EQ(canvasWidth, 320);
    ASSERT_EQ(canvasHeight, 200);
    // Each frame drawn on the canvas as a player draws it, and set against
    // the frame a display shows.
    std::vector<uint8_t> canvas(320 * 200 * 4, 0);
    double miss = 0;
    int start = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
      const WebpFrame& f = frames[k];
      SCOPED_TRACE(k);
      EXPECT_EQ(start, std::lround(1000 * frameSeconds * static_cast<double>(k)));
      start += f.milliseconds;
      ASSERT_LE(f.x + f.width, 320);
      ASSERT_LE(f.y + f.height, 200);
      const std::string still = path("still.webp");
      writeBytes(still, f.still);
      const std::vector<uint8_t> rgba =
          commandOutput("ffmpeg -v error -i '" + still + "' -f rawvideo -pix_fmt rgba -");
      ASSERT_EQ(rgba.size(), static_cast<size_t>(f.width) * f.height * 4);
      for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
          const uint8_t* from = &rgba[(static_cast<size_t>(y) * f.width + x) * 4];
          uint8_t* to = &canvas[(static_cast<size_t>(f.y + y) * 320 + f.x + x) * 4];
          const int alpha = f.blends ? from[3] : 255;
          for (int i = 0; i < 3; ++i) to[i] = static_cast<uint8_t>((from[i] * alpha + to[i] * (255 - alpha) + 127) / 255);
          to[3] = 255;
        }
      }
      const std::vector<uint8_t> shown = displayed(file, k, 1);
      size_t differing = 0;
      for (size_t i = 0; i < 320 * 200; ++i) {
        for (size_t j = 0; j < 3; ++j) {
          const int d = std::abs(shown[i * 3 + j] - canvas[i * 4 + j]);
          miss += d;
          differing += d != 0;
        }
      }
      if (c.mostMiss == 0) {
        EXPECT_EQ(differing, 0u);
      }
      if (f.disposes) {
        for (int y = f.y; y < f.y + f.height; ++y)
          std::fill_n(&canvas[(static_cast<size_t>(y) * 320 + f.x) * 4], f.width * 4, 0);
      }
    }
    EXPECT_EQ(start, std::lround(1000 * frameSeconds * 25));
    miss /= 25.0 * 320 * 200 * 3;
    EXPECT_LE(miss, c.mostMiss);
  }
}

// How many times an animation says it plays, as its container stores it: 0
// for ever, -1 when the file holds no count.
int storedPlays(const std::vector<uint8_t>& bytes, const std::string& kind) {
  auto find = [&](const std::string& tag) {
    const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    return at == bytes.end() ? -1 : static_cast<int>(at - bytes.begin());
  };
  if (kind == "gif") {
    // NETSCAPE2.0, then 3, 1 and the repeats after the first play.
    const int at = find("NETSCAPE2.0");
    if (at < 0) return 1;
    const int repeats = bytes[at + 13] | bytes[at + 14] << 8;
    return repeats == 0 ? 0 : repeats + 1;
  }
  if (kind == "apng") {
    // acTL: the frames, then the plays, both big-endian.
    const int at = find("acTL");
    return at < 0 ? -1 : bytes[at + 8] << 24 | bytes[at + 9] << 16 | bytes[at + 10] << 8 | bytes[at + 11];
  }
  // WebP's ANIM chunk: its size, the background colour, then the plays.
  const int at = find("ANIM");
  return at < 0 ? -1 : bytes[at + 12] | bytes[at + 13] << 8;
}

TEST_F(ExportTest, AnimationsLoopForEverUnlessAskedOtherwise) {
  convertClip("testsrc2=s=320x200:r=25", "sine=f=440:r=44100", 1, "loop");
  const struct {
    const char* kind;
    std::vector<std::string> options;
    int plays;
  } cases[] = {
      {"gif", {}, 0},
      {"webp", {}, 0},
      {"apng", {}, 0},
      {"gif", {"--loop", "1"}, 1},
      {"gif", {"--loop", "3"}, 3},
      {"webp", {"--loop", "3"}, 3},
      {"apng", {"--loop", "3"}, 3},
      {"apng", {"--loop", "0"}, 0},
  };
  for (const auto& c : cases) {
    const std::string name = std::string("a.") + c.kind;
    std::vector<std::string> arguments = {"export", path("loop.tes"), path(name), "--scale", "1", "--frames", "1-4"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(name + (c.options.empty() ? "" : " --loop " + c.options[1]));
    const ProgramResult r = tessra(arguments);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(storedPlays(readBytes(path(name)), c.kind), c.plays);
  }
  // A movie plays as its player is told.
  const ProgramResult r = tessra({"export", path("loop.tes"), path("a.mp4"), "--loop", "2"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.output.find("--loop is for an animation"), std::string::npos) << r.output;
}

}  // namespace
