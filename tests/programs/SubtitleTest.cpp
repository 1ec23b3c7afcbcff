// tessra convert --subtitles: subtitles from the input's own streams or from
// a file beside it, text or pictures, burnt into the frames at their times,
// found by their pixels in what a display shows; and what cannot be burnt
// in refused.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BitmapSubtitles.h"
#include "ConversionFixture.h"
#include "TessraFile.h"
#include "Tools.h"

namespace {

// A cue of a subtitle file, in milliseconds.
struct Cue {
  int fromMs, toMs;
  const char* text;
};

// SubRip text for `cues`.
std::string subRip(const std::vector<Cue>& cues) {
  auto stamp = [](int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "00:%02d:%02d,%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return std::string(text);
  };
  std::string srt;
  for (size_t i = 0; i < cues.size(); ++i) {
    srt += std::to_string(i + 1) + "\n" + stamp(cues[i].fromMs) + " --> " + stamp(cues[i].toMs) + "\n" + cues[i].text +
           "\n\n";
  }
  return srt;
}

// The cues of the tests, on a dark picture 4 s long: a line of 40
// characters from 1 s to 2 s, another from 3 s to 3.5 s; the second file's
// single cue from 2.4 s to 2.8 s.
const std::vector<Cue> kCues = {{1000, 2000, "The quick brown fox jumps over the lazy."}, {3000, 3500, "Second cue"}};
const std::vector<Cue> kOtherCues = {{2400, 2800, "Another stream"}};
// The cues again in Latin-1, as old SubRip files are written.
const std::vector<Cue> kLatinCues = {{1000, 2000,
                                      "Caf\xE9 au lait, d\xE9j\xE0 vu, na\xEFve fa\xE7"
                                      "ade."},
                                     {3000, 3500, "Second cue"}};

class SubtitleTest : public ConversionFixture {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("ffmpeg");
    writeText("cues.srt", subRip(kCues));
    writeText("other.srt", subRip(kOtherCues));
    writeText("latin.srt", subRip(kLatinCues));
    // Dark grey: nothing of the picture is near white.
    generate("-f lavfi -i color=c=0x202020:s=640x360:r=25:d=4 -c:v libx264 -pix_fmt yuv420p", "plain.mp4");
  }
  void writeText(const std::string& name, const std::string& text) {
    put(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
  // `plain.mp4` with the subtitle files `files` muxed in as streams, in
  // `codec` (srt, ass), into `name`.
  void mux(const std::string& name, const std::vector<std::string>& files, const std::string& codec) {
    std::string command = "ffmpeg -v error -y -i '" + path("plain.mp4") + "'";
    for (const std::string& file : files) command += " -i '" + path(file) + "'";
    command += " -map 0:v";
    for (size_t i = 0; i < files.size(); ++i) command += " -map " + std::to_string(i + 1);
    run(command + " -c:v copy -c:s " + codec + " '" + path(name) + "'");
  }
  ProgramResult tessra(const std::vector<std::string>& arguments) { return runProgram(TESSRA_BINARY, arguments, ""); }
  static std::string typed(const std::string& input, const std::vector<std::string>& options) {
    std::string line = input;
    for (const std::string& option : options) line += " " + option;
    return line;
  }
  // `input` converted without sound with `options`, which must succeed and
  // say `said`; the file made.
  TessraFile convertSaying(const std::string& input, const std::vector<std::string>& options, const std::string& said) {
    std::vector<std::string> arguments = {"convert", path(input), path("out.tes"), "--no-audio"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProgramResult r = tessra(arguments);
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find(said), std::string::npos) << r.output;
    return TessraFile::load(path("out.tes"));
  }

  // The near-white pixels of the bottom 40 rows of record `k`: the text's
  // strokes (the picture is dark grey everywhere).
  static int lightPixels(const TessraFile& c, size_t k) {
    int light = 0;
    for (int y = c.height - 40; y < c.height; ++y) {
      for (const HamColour& colour : c.shown(k, y))
        light += colour.red >= 12 && colour.green >= 12 && colour.blue >= 12;
    }
    return light;
  }
  // The light pixels of the top 40 rows, where no subtitle is drawn.
  static int lightPixelsAtTop(const TessraFile& c, size_t k) {
    int light = 0;
    for (int y = 0; y < 40; ++y) {
      for (const HamColour& colour : c.shown(k, y))
        light += colour.red >= 12 && colour.green >= 12 && colour.blue >= 12;
    }
    return light;
  }
};

bool shownAt(const std::vector<Cue>& cues, int ms) {
  for (const Cue& cue : cues) {
    if (ms >= cue.fromMs && ms < cue.toMs) return true;
  }
  return false;
}

// Each frame shows the text of the cue its time falls in, and nothing where
// none does: from the input's own stream (the first, or one by number), a
// file beside it under any name, an ASS stream, after --start, and for the
// greedy encoder's 5-bit pictures.
TEST_F(SubtitleTest, EachFrameShowsTheCueOfItsTime) {
  mux("film.mkv", {"cues.srt"}, "srt");
  mux("two.mkv", {"cues.srt", "other.srt"}, "srt");
  mux("styled.mkv", {"cues.srt"}, "ass");
  // A name with every character that means something in a filter graph.
  const std::string odd = "it's a:b,c[d];e=f\\g h.srt";
  std::filesystem::copy_file(path("cues.srt"), path(odd));
  const struct {
    const char* input;
    std::vector<std::string> options;
    const std::vector<Cue>& cues;
    double start;
    const char* said;  // the notice of what is burnt in
  } cases[] = {
      {"film.mkv", {"--subtitles"}, kCues, 0, "film.mkv: its subtitle stream 0 (subrip) burnt in"},
      {"two.mkv", {"--subtitles", "0"}, kCues, 0, "two.mkv: its subtitle stream 0 (subrip) burnt in"},
      {"two.mkv", {"--subtitles", "1"}, kOtherCues, 0, "two.mkv: its subtitle stream 1 (subrip) burnt in"},
      {"two.mkv", {"--subtitles=1"}, kOtherCues, 0, "two.mkv: its subtitle stream 1 (subrip) burnt in"},
      {"styled.mkv", {"--subtitles"}, kCues, 0, "styled.mkv: its subtitle stream 0 (ass) burnt in"},
      {"plain.mp4", {"--subtitles", path("cues.srt")}, kCues, 0, "cues.srt: its subtitles (subrip) burnt in"},
      {"plain.mp4", {"--subtitles", path(odd)}, kCues, 0, "h.srt: its subtitles (subrip) burnt in"},
      {"plain.mp4", {"--subtitles=" + path(odd)}, kCues, 0, "h.srt: its subtitles (subrip) burnt in"},
      {"plain.mp4",
       {"--subtitles", path("latin.srt")},
       kLatinCues,
       0,
       "latin.srt: its subtitles (subrip) burnt in; not UTF-8, read as Windows-1252"},
      // The file's clock starts with the input, the stream's is the input's.
      {"plain.mp4", {"--subtitles", path("cues.srt"), "--start", "1.5"}, kCues, 1.5, "burnt in"},
      {"film.mkv", {"--subtitles", "--start", "3.2"}, kCues, 3.2, "burnt in"},
      {"plain.mp4", {"--subtitles", path("cues.srt"), "--encoder", "greedy"}, kCues, 0, "burnt in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(typed(c.input, c.options));
    const TessraFile converted = convertSaying(c.input, c.options, c.said);
    ASSERT_EQ(converted.height, 180);
    const size_t frames = converted.records();
    ASSERT_NEAR(static_cast<double>(frames), (4 - c.start) * 25, 1);
    int framesWithText = 0;
    for (size_t k = 0; k < frames; ++k) {
      // Frame k shows the input's time start + k / 25 s.
      const int ms = static_cast<int>(c.start * 1000 + 0.5) + static_cast<int>(k) * 40;
      const int light = lightPixels(converted, k);
      if (shownAt(c.cues, ms)) {
        // Strokes of a dozen letters or more.
        EXPECT_GT(light, 60) << "frame " << k << " at " << ms << " ms shows no text";
        ++framesWithText;
      } else {
        EXPECT_EQ(light, 0) << "frame " << k << " at " << ms << " ms shows text";
      }
      EXPECT_EQ(lightPixelsAtTop(converted, k), 0) << "frame " << k;
    }
    EXPECT_GT(framesWithText, 0);
  }
}

// The text of a line of 40 characters fits the picture's width, and stands
// at its bottom.
TEST_F(SubtitleTest, ALineOfFortyCharactersFitsTheWidthAtTheBottom) {
  const ProgramResult r =
      tessra({"convert", path("plain.mp4"), path("out.tes"), "--no-audio", "--subtitles", path("cues.srt")});
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  const TessraFile c = TessraFile::load(path("out.tes"));
  ASSERT_GT(c.records(), 40u);
  // Frame 30 (1.2 s) shows the 40 characters on one line.
  int left = 320, right = -1, top = c.height, bottom = -1;
  for (int y = 0; y < c.height; ++y) {
    const HamColourRow row = c.shown(30, y);
    for (int x = 0; x < 320; ++x) {
      if (row[x].red >= 12 && row[x].green >= 12 && row[x].blue >= 12) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  }
  // Wide enough to read (more than 6 pixels a character), inside the
  // picture with a margin, one line of about 15 pixels' text, near the
  // bottom.
  EXPECT_GT(right - left, 240);
  EXPECT_GT(left, 2);
  EXPECT_LT(right, 317);
  EXPECT_GT(left + right, 320 - 16);
  EXPECT_LT(left + right, 320 + 16);
  EXPECT_LT(bottom - top, 20);
  EXPECT_GT(bottom - top, 9);
  EXPECT_GT(bottom, c.height - 16);
}

// Subtitles made of pictures (DVD and DVB here) are laid over the frames of
// their times where the video went, scaled as it was: from the input's own
// stream, from a file of their own, letterboxed, after --start, for the
// greedy encoder, and on a 4:3 picture between bars.
TEST_F(SubtitleTest, PicturesOfSubtitlesLieWhereTheVideoWasAtTheirTimes) {
  // Two white bars: across the bottom from 1 s to 2 s, at the top from 3 s
  // to 3.5 s, on a 640 by 360 video (DVD) and on a 720 by 576 one (DVB,
  // whose stream does not say the size it was made for).
  const std::vector<BitmapCue> cues = {{1000, 2000, 100, 300, 440, 40}, {3000, 3500, 200, 20, 240, 30}};
  const std::vector<BitmapCue> cuesOf576 = {{1000, 2000, 100, 500, 440, 40}, {3000, 3500, 200, 20, 240, 30}};
  ASSERT_TRUE(writeBitmapSubtitles(path("dvd.mkv"), "dvdsub", 640, 360, cues));
  ASSERT_TRUE(writeBitmapSubtitles(path("dvb.mkv"), "dvbsub", 720, 576, cuesOf576));
  generate("-f lavfi -i color=c=0x202020:s=720x576:r=25:d=4 -c:v libx264 -pix_fmt yuv420p", "plain576.mp4");
  run("ffmpeg -v error -y -i '" + path("plain.mp4") + "' -i '" + path("dvd.mkv") + "' -map 0:v -map 1:s -c copy '" +
      path("dvdfilm.mkv") + "'");
  const struct {
    const char* input;
    std::vector<std::string> options;
    const std::vector<BitmapCue>& cues;
    double start;
    const char* said;
    // Where the video lands: its first column and row, and how many of
    // its pixels make one across.
    double left, top, scale;
  } cases[] = {
      {"dvdfilm.mkv", {"--subtitles"}, cues, 0, "(dvd_subtitle) burnt in", 0, 0, 2},
      {"plain.mp4", {"--subtitles=" + path("dvd.mkv")}, cues, 0, "(dvd_subtitle) burnt in", 0, 0, 2},
      {"dvdfilm.mkv", {"--subtitles", "--fit", "pad", "--height", "216"}, cues, 0, "(dvd_subtitle) burnt in", 0, 18, 2},
      {"dvdfilm.mkv", {"--subtitles", "--start", "1.5"}, cues, 1.5, "(dvd_subtitle) burnt in", 0, 0, 2},
      {"dvdfilm.mkv", {"--subtitles", "--encoder", "greedy"}, cues, 0, "(dvd_subtitle) burnt in", 0, 0, 2},
      // 270 by 216 between bars of 25 columns.
      {"plain576.mp4", {"--subtitles=" + path("dvb.mkv")}, cuesOf576, 0, "(dvb_subtitle) burnt in", 25, 0, 576.0 / 216},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(typed(c.input, c.options));
    const TessraFile converted = convertSaying(c.input, c.options, c.said);
    ASSERT_NEAR(static_cast<double>(converted.records()), (4 - c.start) * 25, 1);
    for (size_t k = 0; k < converted.records(); ++k) {
      const int ms = static_cast<int>(c.start * 1000 + 0.5) + static_cast<int>(k) * 40;
      const BitmapCue* shown = nullptr;
      for (const BitmapCue& cue : c.cues) {
        if (ms >= cue.fromMs && ms < cue.toMs) shown = &cue;
      }
      // Light inside the bar (its edges, where scaling blends, aside), none
      // a few pixels outside it, nor anywhere when no bar is shown.
      int inside = 0, area = 0, outside = 0;
      for (int y = 0; y < converted.height; ++y) {
        const HamColourRow row = converted.shown(k, y);
        for (int x = 0; x < 320; ++x) {
          const bool light = row[x].red >= 12 && row[x].green >= 12 && row[x].blue >= 12;
          // Where the pixel's centre lies on the video.
          const double vx = (x + 0.5 - c.left) * c.scale, vy = (y + 0.5 - c.top) * c.scale;
          auto inBar = [&](double margin) {
            return shown && vx >= shown->x - margin && vx < shown->x + shown->w + margin && vy >= shown->y - margin &&
                   vy < shown->y + shown->h + margin;
          };
          const bool within = inBar(-2 * c.scale);
          area += within;
          inside += within && light;
          outside += !inBar(2 * c.scale) && light;
        }
      }
      EXPECT_EQ(outside, 0) << "frame " << k << " at " << ms << " ms";
      EXPECT_EQ(inside, area) << "frame " << k << " at " << ms << " ms";
      EXPECT_EQ(area > 0, shown != nullptr) << "frame " << k;
    }
  }
}

// Subtitles that cannot be burnt in are refused before anything is
// written, in words that name what is wrong; a list of other files is
// never read through a name that looks like subtitles.
TEST_F(SubtitleTest, WhatCannotBeBurntInIsRefused) {
  mux("film.mkv", {"cues.srt"}, "srt");
  writeText("list.srt", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\n" + path("cues.srt") + "\n#EXT-X-ENDLIST\n");
  writeText("notes.srt", "not subtitles at all\n");
  const struct {
    std::vector<std::string> arguments;
    const char* said;
  } cases[] = {
      {{path("plain.mp4"), "--subtitles=" + path("missing.srt")}, "missing.srt: No such file or directory"},
      {{path("plain.mp4"), "--subtitles"}, "plain.mp4: holds no subtitles"},
      {{path("film.mkv"), "--subtitles", "3"}, "film.mkv: has no subtitle stream 3; its subtitle streams: 0 (subrip)"},
      {{path("plain.mp4"), "--subtitles", path("list.srt")}, "list.srt: is a list of other files (hls)"},
      {{path("plain.mp4"), "--subtitles", path("notes.srt")}, "notes.srt: is not in a form FFmpeg's libraries read"},
      // A name that does not end as subtitles do is not taken as one apart.
      {{path("plain.mp4"), "--subtitles", path("film.mkv")}, "convert takes an INPUT and an OUTPUT"},
      {{path("plain.mp4"), "--subtitles="}, "--subtitles takes a stream number or a file"},
      {{"-", "--subtitles"}, "standard input: its subtitles can be burnt in from a file only"},
      {{path("plain.mp4"), "--subtitles=-"}, "standard input: subtitles are read from a file only"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"convert"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), {path("out.tes"), "--no-audio"});
    std::string typed;
    for (const std::string& word : arguments) typed += " " + word;
    SCOPED_TRACE(typed);
    // Standard input is the film itself.
    const std::vector<uint8_t> film = readBytes(path("film.mkv"));
    const ProgramResult r =
        runProgram(TESSRA_BINARY, arguments, c.arguments[0] == "-" ? std::string(film.begin(), film.end()) : "");
    EXPECT_EQ(r.exitStatus, 1) << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(path("out.tes")));
  }
  // The subtitle file is one of the inputs.
  const ProgramResult r = tessra({"convert", path("plain.mp4"), path("cues.srt"), "--subtitles", path("cues.srt")});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.output.find("the output must not be one of the inputs"), std::string::npos) << r.output;
  EXPECT_EQ(readText(path("cues.srt")), subRip(kCues));
}

}  // namespace
