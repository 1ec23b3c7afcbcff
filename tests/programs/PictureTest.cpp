// The picture tessra convert makes of ordinary videos, as a HAM6 display
// shows it: every source frame at its time, upright, in its own shape and
// colours, one picture for an interlaced frame, a still held for its sound.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ConversionFixture.h"
#include "TessraFile.h"
#include "Tools.h"
#include "ham/Ham6Decoder.h"

namespace {

class PictureTest : public ConversionFixture {
 protected:
  void SetUp() override { REQUIRE_TOOLS("ffmpeg"); }
  ProgramResult tessra(const std::vector<std::string>& arguments) { return runProgram(TESSRA_BINARY, arguments, ""); }

  TessraFile convertFile(const std::string& input, std::vector<std::string> options) {
    std::vector<std::string> arguments = {"convert", path(input), path(input + ".tes")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProgramResult r = tessra(arguments);
    EXPECT_EQ(r.exitStatus, 0) << input << "\n" << r.output;
    return TessraFile::load(path(input + ".tes"));
  }
  // Columns of a row that are not black.
  static int litColumns(const HamColourRow& row) {
    int lit = 0;
    for (const HamColour& c : row) lit += c.red + c.green + c.blue > 6;
    return lit;
  }
};

// The 4-bit grey a display shows for luma 32 n, in limited range: each
// source frame of a counter carries its number, modulo 8, so.
const int kGrey[8] = {0, 1, 3, 5, 7, 9, 12, 14};

// The source frame, modulo 8, whose grey is nearest `grey`.
int counterShowing(int grey) {
  int nearest = 0;
  for (int n = 1; n < 8; ++n) {
    if (std::abs(kGrey[n] - grey) < std::abs(kGrey[nearest] - grey)) nearest = n;
  }
  return nearest;
}

// Output frame k shows the source picture nearest its time of those stamped
// at most half an output frame after it: at the source's own rate (or a
// whole fraction of it) source frame k (or 2k), every one; from a faster
// source never more than half a source frame off; from a slower one (23.976
// at 25) none shown more than half an output frame before its time.
TEST_F(PictureTest, EveryFrameIsTheSourcePictureNearestItsTime) {
  const struct {
    const char* rate;  // as ffmpeg takes it
    int num, den, fps;
  } rates[] = {{"24", 24, 1, 24},
               {"25", 25, 1, 25},
               {"30", 30, 1, 30},
               {"50", 50, 1, 25},
               {"60", 60, 1, 30},
               {"30000/1001", 30000, 1001, 25},
               {"24000/1001", 24000, 1001, 25},
               {"60", 60, 1, 25}};
  for (const auto& rate : rates) {
    for (const std::string container : {"mp4", "mkv", "ts"}) {
      const std::string name = "count" + std::to_string(rate.num) + "-" + std::to_string(rate.fps) + "." + container;
      SCOPED_TRACE(name);
      generate(std::string("-f lavfi -i \"color=c=black:s=320x240:r=") + rate.rate +
                   ",geq=lum='mod(N\\,8)*32':cb=128:cr=128\" -t 3 -c:v libx264 -qp 0 -pix_fmt yuv420p",
               name);
      // Which source frame shows is the matter here, not its codes: the
      // greedy encoder keeps the conversions quick in a sanitized build.
      const TessraFile c = convertFile(
          name, {"--no-audio", "--fps", std::to_string(rate.fps), "--encoder", "greedy", "--dither", "off"});
      ASSERT_GE(c.records(), static_cast<size_t>(3 * rate.fps - 1));
      // Times in units of 1 / (2 fps num) s: frame k at 2 num k, source
      // frame n at 2 fps den n.
      const int64_t sourceFrame = 2 * int64_t{rate.fps} * rate.den;
      const int64_t sourceFrames = (3 * int64_t{rate.num} + rate.den - 1) / rate.den;
      // Matroska stamps whole milliseconds: a frame within one of halfway
      // between two pictures may show either.
      const int64_t millisecond = 2 * int64_t{rate.fps} * rate.num / 1000 + 1;
      // Half an output frame.
      const int64_t halfFrame = rate.num;
      for (size_t k = 0; k < c.records(); ++k) {
        const int64_t frame = 2 * int64_t{rate.num} * static_cast<int64_t>(k);
        // Nearest, the earlier of two as near, of those stamped at most half
        // an output frame after the frame's time; the last source frame is
        // held to the end.
        int64_t nearest = (2 * frame + sourceFrame - 1) / (2 * sourceFrame);
        if (nearest * sourceFrame - frame > halfFrame) --nearest;
        const int64_t expected = std::min(nearest, sourceFrames - 1);
        const int shown = counterShowing(c.shown(k, c.height / 2)[160].green);
        if (container == "mkv") {
          // Near halfway between two pictures, or with the later one near
          // half a frame ahead, either may show.
          auto nearTheEdgeTo = [&](int64_t other) {
            const int64_t later = std::max(expected, other);
            return shown == other % 8 && (std::abs(frame - (expected + other) * sourceFrame / 2) < millisecond ||
                                          std::abs(later * sourceFrame - frame - halfFrame) < millisecond);
          };
          if (nearTheEdgeTo(expected + 1) || (expected > 0 && nearTheEdgeTo(expected - 1))) continue;
        }
        ASSERT_EQ(shown, expected % 8) << "frame " << k << " should be source frame " << expected;
      }
    }
  }
}

// A screen recording stands still between changes: its pictures come with
// gaps of up to 1.377 s, at times that fall anywhere between two frames.
// Each frame shows the last picture stamped at most half a frame (20 ms)
// after its time, so that none shows before its time by more, and every
// picture shows.
TEST_F(PictureTest, APictureAfterAGapIsNeverShownBeforeItsTime) {
  // Source frame n carries n in binary, bit b in columns 32 b to 32 b + 31;
  // its stamp is 40 n ms and 1337 ms more after every tenth.
  constexpr int kPictures = 120, kBits = 7;
  auto stampMs = [](int n) { return 40 * n + 1337 * (n / 10); };
  generate(
      "-f lavfi -i \"color=c=black:s=320x180:r=25,geq=lum='if(bitand(floor(N/pow(2\\,floor(X/32)))\\,1)\\,235\\,"
      "16)':cb=128:cr=128,settb=1/1000,setpts='40*N+1337*floor(N/10)'\" -frames:v 120 -fps_mode passthrough "
      "-enc_time_base 1:1000 -c:v libx264 -qp 0 -pix_fmt yuv420p",
      "recording.mkv");
  const TessraFile c = convertFile("recording.mkv", {"--no-audio", "--encoder", "greedy", "--dither", "off"});
  ASSERT_GE(c.records(), static_cast<size_t>(stampMs(kPictures - 1) / 40));
  std::vector<int> timesShown(kPictures, 0);
  int before = 0;
  for (size_t k = 0; k < c.records(); ++k) {
    const HamColourRow& row = c.shown(k, c.height / 2);
    int n = 0;
    for (int b = 0; b < kBits; ++b) n |= (row[32 * b + 16].green >= 8) << b;
    ASSERT_LT(n, kPictures) << "frame " << k;
    ASSERT_GE(n, before) << "frame " << k;
    before = n;
    ++timesShown[n];
    const int frameMs = 40 * static_cast<int>(k);
    EXPECT_LE(stampMs(n), frameMs + 20) << "frame " << k << " at " << frameMs << " ms shows the picture of "
                                        << stampMs(n) << " ms";
    if (n + 1 < kPictures) {
      EXPECT_GE(stampMs(n + 1), frameMs + 20) << "frame " << k << " at " << frameMs << " ms shows the picture of "
                                              << stampMs(n) << " ms, not that of " << stampMs(n + 1) << " ms";
    }
  }
  for (int n = 0; n < kPictures; ++n) EXPECT_GE(timesShown[n], 1) << "source frame " << n << " never shows";
}

// A stream whose picture changes size part of the way (a broadcast going
// from SD to HD, two recordings joined) keeps every frame at its time: the
// decoder starts again at the change, and no picture is lost or moved.
TEST_F(PictureTest, APictureThatChangesSizeKeepsItsTime) {
  // Source frame n carries n in binary, as in the recording with gaps: 50
  // of them at 320x180, then 50 at 640x360, stamped on from where the first
  // part ends.
  const std::string counter =
      "-f lavfi -i \"color=c=black:s=320x180:r=25,geq=lum='if(bitand(floor(N/pow(2\\,floor(X/32)))\\,1)\\,235\\,"
      "16)':cb=128:cr=128";
  generate(counter + "\" -frames:v 50 -c:v libx264 -pix_fmt yuv420p", "small.ts");
  generate(counter +
               ",trim=start_frame=50,setpts=PTS-STARTPTS,scale=640:360:flags=neighbor\" -frames:v 50 "
               "-c:v libx264 -pix_fmt yuv420p -output_ts_offset 2.08",
           "large.ts");
  const ProgramResult joined = runProgram(
      "/bin/sh", {"-c", "cat '" + path("small.ts") + "' '" + path("large.ts") + "' > '" + path("both.ts") + "'"}, "");
  ASSERT_EQ(joined.exitStatus, 0) << joined.output;
  const TessraFile c = convertFile("both.ts", {"--no-audio", "--encoder", "greedy", "--dither", "off"});
  ASSERT_EQ(c.records(), 100u);
  for (size_t k = 0; k < c.records(); ++k) {
    const HamColourRow& row = c.shown(k, c.height / 2);
    size_t n = 0;
    for (int b = 0; b < 7; ++b) n |= static_cast<size_t>(row[32 * b + 16].green >= 8) << b;
    ASSERT_EQ(n, k) << "frame " << k;
  }
}

// The mean of each component of a frame as a display shows it (0 to 255),
// and the spread of all of them.
struct ColourStats {
  double mean[3] = {0, 0, 0};
  double spread = 0;
};

TEST_F(PictureTest, HighDynamicRangeIsToneMappedCloseToItsSdrSource) {
  const std::string source = "-f lavfi -i testsrc2=s=640x360:r=25:d=1 ";
  generate(source + "-pix_fmt yuv420p -c:v ffv1", "sdr.mkv");
  auto statsOf = [&](const std::string& name) {
    const TessraFile c = convertFile(name, {"--no-audio"});
    std::vector<double> all;
    ColourStats stats;
    for (int y = 0; y < c.height; ++y) {
      for (const HamColour& colour : c.shown(10, y)) {
        const double components[3] = {17.0 * colour.red, 17.0 * colour.green, 17.0 * colour.blue};
        for (int i = 0; i < 3; ++i) {
          stats.mean[i] += components[i];
          all.push_back(components[i]);
        }
      }
    }
    double sum = 0, squares = 0;
    for (double v : all) sum += v, squares += v * v;
    const double n = static_cast<double>(all.size());
    for (double& mean : stats.mean) mean /= n / 3;
    stats.spread = std::sqrt(squares / n - (sum / n) * (sum / n));
    return stats;
  };
  const ColourStats sdr = statsOf("sdr.mkv");
  const struct {
    const char* name;
    const char* transfer;
    const char* said;
  } kinds[] = {{"pq.mkv", "smpte2084", "PQ"}, {"hlg.mkv", "arib-std-b67", "HLG"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string transfer = kind.transfer;
    generate(source + "-vf zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=" + transfer +
                 ":m=bt2020nc:p=bt2020:r=tv:npl=100,format=yuv420p10le -color_trc " + transfer +
                 " -color_primaries bt2020 -colorspace bt2020nc -c:v ffv1",
             kind.name);
    const ColourStats hdr = statsOf(kind.name);
    // Untouched, these came out at a mean of about 95 and a spread of 30
    // (a dark, grey picture) against the source's 126 and 124.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(hdr.mean[i], sdr.mean[i], 25) << "component " << i;
    EXPECT_GT(hdr.spread, 0.7 * sdr.spread);
    const ProgramResult r = tessra({"convert", path(kind.name), path("said.tes"), "--no-audio"});
    EXPECT_NE(r.output.find(path(kind.name) + ": high dynamic range (" + kind.said + ") tone-mapped to SDR"),
              std::string::npos)
        << r.output;
  }
}

// --start shows the source frame of the start time first, then every one
// after it, also in containers whose seek lands on any packet near the time
// or on the next key frame (MPEG-TS, with or without B-frames), with key
// frames 10 s apart, in H.264 with intra refresh (no key picture after the
// first, a recovery point every 10 s instead), and on standard input, where
// nothing can seek.
TEST_F(PictureTest, StartIsExactInEveryContainer) {
  const std::string counter =
      "-f lavfi -i \"color=c=black:s=320x240:r=25,geq=lum='mod(N\\,8)*32':cb=128:cr=128\" -t 14 -pix_fmt yuv420p ";
  const std::string x264 = "-c:v libx264 -g 250 -keyint_min 250 -sc_threshold 0 -crf 1 ";
  const struct {
    const char* name;
    std::string encoding;
    bool standardInput;
  } inputs[] = {
      {"h264.ts", x264, false},
      {"h264-no-b-frames.ts", x264 + "-bf 0", false},
      {"mpeg2.ts", "-c:v mpeg2video -g 250 -bf 2 -q:v 2", false},
      {"hevc-no-b-frames.ts",
       "-c:v libx265 -x265-params keyint=250:min-keyint=250:scenecut=0:bframes=0:log-level=none -crf 8", false},
      {"long.mkv", x264, false},
      {"long.mp4", x264, false},
      {"h264-no-b-frames.ts", x264 + "-bf 0", true},
      {"intra-refresh.ts", "-c:v libx264 -x264-params intra-refresh=1:scenecut=0 -crf 1 ", false},
  };
  for (const auto& input : inputs) {
    generate(counter + input.encoding, input.name);
    for (const double start : {2.5, 7.04, 10.0, 12.0}) {
      SCOPED_TRACE(std::string(input.name) + (input.standardInput ? " on standard input" : "") + " from " +
                   std::to_string(start));
      const std::string options =
          " --no-audio --start " + std::to_string(start) + " --duration 1 --encoder greedy --dither off";
      const std::string line = input.standardInput ? std::string(TESSRA_BINARY) + " convert - '" + path("s.tes") + "'" +
                                                         options + " < '" + path(input.name) + "'"
                                                   : std::string(TESSRA_BINARY) + " convert '" + path(input.name) +
                                                         "' '" + path("s.tes") + "'" + options;
      const ProgramResult r = runProgram("/bin/sh", {"-c", line}, "");
      ASSERT_EQ(r.exitStatus, 0) << r.output;
      const TessraFile c = TessraFile::load(path("s.tes"));
      ASSERT_EQ(c.records(), 25u);
      // Nearest the start; of two as near, the earlier.
      const int first = static_cast<int>(std::ceil(start * 25 - 0.5 - 1e-9));
      for (size_t k = 0; k < c.records(); ++k) {
        const int grey = c.shown(k, c.height / 2)[160].green;
        const int expected = kGrey[(first + k) % 8];
        ASSERT_LE(std::abs(grey - expected), 1) << "frame " << k << " should be source frame " << first + k;
      }
    }
  }
}

// --start from a pipe: standard input, a FIFO and ffmpeg writing into a
// pipe, which cannot seek, are read forward to the time, in every container
// that streams; an mp4 or mov whose index lies at its end is refused as one
// that only a file can give, and taken from the file.
TEST_F(PictureTest, StartIsExactFromAPipe) {
  const std::string counter =
      "-f lavfi -i \"color=c=black:s=320x240:r=25,geq=lum='mod(N\\,8)*32':cb=128:cr=128\" -t 10 -pix_fmt yuv420p ";
  const std::string x264 = "-c:v libx264 -g 250 -keyint_min 250 -sc_threshold 0 -crf 1 ";
  generate(counter + x264, "counter.mkv");
  generate(counter + "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -crf 4 -b:v 0 -g 250", "counter.webm");
  generate(counter + x264 + "-movflags frag_keyframe+empty_moov", "fragments.mp4");
  generate(counter + x264 + "-movflags +faststart", "faststart.mp4");
  generate(counter + x264, "index-at-end.mp4");
  generate(counter + x264, "index-at-end.mov");
  ASSERT_EQ(mkfifo(path("in.fifo").c_str(), 0644), 0);
  const std::string tessra = std::string(TESSRA_BINARY) + " convert ";
  auto quoted = [](const std::string& name) { return "'" + name + "'"; };
  // The shell line that gives `name` to tessra convert through `feed`.
  auto line = [&](const std::string& feed, const std::string& name, const std::string& options) {
    const std::string out = quoted(path("s.tes")) + options;
    if (feed == "pipe") return "cat " + quoted(path(name)) + " | " + tessra + "- " + out;
    if (feed == "fifo")
      return "cat " + quoted(path(name)) + " > " + quoted(path("in.fifo")) + " & " + tessra + quoted(path("in.fifo")) +
             " " + out + "; status=$?; wait; exit $status";
    if (feed == "ffmpeg") {
      return "ffmpeg -v error -i " + quoted(path(name)) + " -c copy -f " +
             (name.find("webm") != std::string::npos ? "webm" : "matroska") + " - | " + tessra + "- " + out;
    }
    return tessra + quoted(path(name)) + " " + out;
  };
  const struct {
    const char* name;
    std::vector<std::string> feeds;
  } streaming[] = {{"counter.mkv", {"pipe", "fifo", "ffmpeg"}},
                   {"counter.webm", {"pipe", "fifo", "ffmpeg"}},
                   {"fragments.mp4", {"pipe", "fifo"}},
                   {"faststart.mp4", {"pipe", "fifo"}}};
  for (const auto& input : streaming) {
    for (const std::string& feed : input.feeds) {
      for (const double start : {0.04, 2.5, 7.04}) {
        SCOPED_TRACE(std::string(input.name) + " through " + feed + " from " + std::to_string(start));
        std::remove(path("s.tes").c_str());
        const ProgramResult r = runProgram("/bin/sh",
                                           {"-c", line(feed, input.name,
                                                       " --no-audio --start " + std::to_string(start) +
                                                           " --duration 1 --encoder greedy --dither off")},
                                           "");
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        const TessraFile c = TessraFile::load(path("s.tes"));
        ASSERT_EQ(c.records(), 25u);
        const int first = static_cast<int>(std::ceil(start * 25 - 0.5 - 1e-9));
        for (size_t k = 0; k < c.records(); ++k) {
          const int grey = c.shown(k, c.height / 2)[160].green;
          ASSERT_LE(std::abs(grey - kGrey[(first + k) % 8]), 1)
              << "frame " << k << " should be source frame " << first + k;
        }
      }
    }
  }
  for (const char* name : {"index-at-end.mp4", "index-at-end.mov"}) {
    for (const std::string feed : {"pipe", "fifo"}) {
      for (const char* start : {"0", "7.04"}) {
        SCOPED_TRACE(std::string(name) + " through " + feed + " from " + start);
        const ProgramResult r = runProgram(
            "/bin/sh", {"-c", line(feed, name, std::string(" --no-audio --duration 1 --start ") + start)}, "");
        EXPECT_EQ(r.exitStatus, 1) << r.output;
        EXPECT_NE(r.output.find(": is an mp4 or mov whose index lies at its end: it can be read only from a file, "
                                "not a pipe"),
                  std::string::npos)
            << r.output;
      }
    }
    const ProgramResult r =
        runProgram("/bin/sh", {"-c", line("file", name, " --no-audio --duration 1 --start 7.04")}, "");
    EXPECT_EQ(r.exitStatus, 0) << name << "\n" << r.output;
  }
}

// A start at or past the input's end is said as such, with its length.
TEST_F(PictureTest, AStartPastTheEndIsSaidWithTheLength) {
  for (const char* name : {"short.ts", "short.mp4"}) {
    generate("-f lavfi -i testsrc2=s=320x240:r=25 -t 4 -c:v libx264 -pix_fmt yuv420p", name);
    const ProgramResult r = tessra({"convert", path(name), path("o.tes"), "--no-audio", "--start", "6.5"});
    EXPECT_EQ(r.exitStatus, 1) << r.output;
    EXPECT_NE(r.output.find("--start 6.5 s lies past its end (it lasts 4"), std::string::npos) << r.output;
  }
}

// Rewrites the matrix of an mp4's (only) track header, as a phone records a
// picture to be turned when shown.
void setTrackMatrix(std::vector<uint8_t>& mp4, const int32_t (&matrix)[9]) {
  const uint8_t tag[4] = {'t', 'k', 'h', 'd'};
  auto at = std::search(mp4.begin(), mp4.end(), tag, tag + 4);
  ASSERT_NE(at, mp4.end());
  // After the tag: version and flags, two times, the track, a reserved word,
  // the duration, eight reserved bytes, layer, group, volume, two reserved.
  size_t offset = static_cast<size_t>(at - mp4.begin()) + 4 + 40;
  for (int32_t value : matrix) {
    for (int shift = 24; shift >= 0; shift -= 8) mp4[offset++] = static_cast<uint8_t>(value >> shift);
  }
}

// The mean brightness of the left, right, top and bottom halves of a
// picture, as gray bytes `width` wide.
struct Halves {
  double left = 0, right = 0, top = 0, bottom = 0;
};

TEST_F(PictureTest, TurnedPicturesAreShownUprightInTheirShownShape) {
  // The left half white: after turning, ffmpeg's own player logic tells
  // which half is lit.
  generate(
      "-f lavfi -i \"color=black:s=640x360,drawbox=x=0:y=0:w=320:h=360:c=white:t=fill\" -t 0.2 -c:v libx264 "
      "-pix_fmt yuv420p",
      "plain.mp4");
  const std::vector<uint8_t> plain = readBytes(path("plain.mp4"));
  const struct {
    const char* name;
    int32_t matrix[9];
    bool sideways;
  } cases[] = {
      {"r90.mp4", {0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000}, true},
      {"r180.mp4", {-0x10000, 0, 0, 0, -0x10000, 0, 0, 0, 0x40000000}, false},
      {"r270.mp4", {0, -0x10000, 0, 0x10000, 0, 0, 0, 0, 0x40000000}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> turned = plain;
    ASSERT_NO_FATAL_FAILURE(setTrackMatrix(turned, c.matrix));
    put(c.name, turned);
    // ffmpeg turns it as players do.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + path(c.name) + "' -frames:v 1 -vf scale=64:64 -f rawvideo " +
                           "-pix_fmt gray '" + path(std::string(c.name) + ".gray") + "'")
                              .c_str()),
              0);
    const std::vector<uint8_t> reference = readBytes(path(std::string(c.name) + ".gray"));
    ASSERT_EQ(reference.size(), 64u * 64);
    Halves expected;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const double v = reference[y * 64 + x] / (32.0 * 64);
        (x < 32 ? expected.left : expected.right) += v;
        (y < 32 ? expected.top : expected.bottom) += v;
      }

    const TessraFile converted = convertFile(c.name, {"--no-audio", "--dither", "off"});
    ASSERT_GT(converted.records(), 0u);
    // Its shown shape: 360 by 640 in 216 rows is 122 columns wide.
    EXPECT_EQ(converted.height, c.sideways ? 216 : 180);
    const HamColourRow middle = converted.shown(0, converted.height / 2);
    int first = -1, last = -1;
    for (int x = 0; x < 320; ++x) {
      if (converted.shown(0, 2)[x].green + converted.shown(0, converted.height - 3)[x].green > 2 ||
          middle[x].green > 2) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (c.sideways) {
      EXPECT_NEAR(last - first + 1, 122, 4);
    }
    Halves shown;
    for (int y = 0; y < converted.height; ++y) {
      const HamColourRow row = converted.shown(0, y);
      for (int x = 0; x < 320; ++x) {
        (x < 160 ? shown.left : shown.right) += row[x].green;
        (y < converted.height / 2 ? shown.top : shown.bottom) += row[x].green;
      }
    }
    // The half the white went to: above or below when turned a quarter,
    // left or right when turned half.
    if (c.sideways) {
      EXPECT_EQ(shown.top > shown.bottom, expected.top > expected.bottom)
          << shown.top << " over " << shown.bottom << "; ffmpeg " << expected.top << " over " << expected.bottom;
    } else {
      EXPECT_EQ(shown.left > shown.right, expected.left > expected.right)
          << shown.left << " left of " << shown.right << "; ffmpeg " << expected.left << " left of " << expected.right;
    }
  }
}

TEST_F(PictureTest, ShapesAreNeverDistorted) {
  // White frames of known shown shapes: the lit part keeps that shape.
  const struct {
    const char* name;
    std::string make;
    double shownAspect;
  } cases[] = {
      {"vga.mp4", "-f lavfi -i color=white:s=640x480", 4.0 / 3},
      {"pal.mp4", "-f lavfi -i color=white:s=720x576 -vf setsar=16/15", 4.0 / 3},
      {"anamorphic.mp4", "-f lavfi -i color=white:s=720x576 -vf setsar=64/45", 16.0 / 9},
      {"portrait.mp4", "-f lavfi -i color=white:s=1080x1920", 9.0 / 16},
      {"hd.mp4", "-f lavfi -i color=white:s=1920x1080", 16.0 / 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    generate(c.make + " -t 0.2 -c:v libx264 -pix_fmt yuv420p", c.name);
    const TessraFile converted = convertFile(c.name, {"--no-audio", "--dither", "off"});
    ASSERT_GT(converted.records(), 0u);
    const int width = litColumns(converted.shown(0, converted.height / 2));
    const double aspect = static_cast<double>(width) / converted.height;
    EXPECT_NEAR(aspect / c.shownAspect, 1.0, 0.02) << width << " by " << converted.height;
  }
}

TEST_F(PictureTest, ColoursFollowTheSourcesMatrixAndRange) {
  // A flat colour encoded with each matrix and range, tagged or not: the
  // display shows the colour made, within one step of 15.
  const struct {
    const char* name;
    std::string make;
    int red, green, blue;  // 8-bit, as made
  } cases[] = {
      {"hd709.mp4",
       "-f lavfi -i color=c=0x40C020:s=1280x720 -vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p "
       "-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv",
       0x40, 0xC0, 0x20},
      {"hd-untagged.mp4",
       "-f lavfi -i color=c=0x40C020:s=1280x720 -vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", 0x40,
       0xC0, 0x20},
      {"sd601.mp4",
       "-f lavfi -i color=c=0x40C020:s=720x576 -vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p "
       "-colorspace smpte170m -color_range tv",
       0x40, 0xC0, 0x20},
      {"sd-untagged.mp4",
       "-f lavfi -i color=c=0x40C020:s=720x576 -vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p", 0x40,
       0xC0, 0x20},
      {"hd-on-sd-tag.mp4",
       "-f lavfi -i color=c=0x40C020:s=720x576 -vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p "
       "-colorspace bt709 -color_range tv",
       0x40, 0xC0, 0x20},
      {"full-range.mp4",
       "-f lavfi -i color=c=0xDFDFDF:s=1280x720 -vf scale=out_color_matrix=bt709:out_range=pc,format=yuv420p "
       "-colorspace bt709 -color_range pc",
       0xDF, 0xDF, 0xDF},
      {"hevc2020-10bit.mp4",
       "-f lavfi -i color=c=0x40C020:s=1280x720 -vf scale=out_color_matrix=bt2020:out_range=tv,format=yuv420p10le "
       "-colorspace bt2020nc -color_primaries bt2020 -color_trc bt2020-10 -color_range tv",
       0x40, 0xC0, 0x20},
      {"hevc-full-range-10bit.mp4",
       "-f lavfi -i color=c=0xDFDFDF:s=1280x720 -vf scale=out_color_matrix=bt709:out_range=pc,format=yuv420p10le "
       "-colorspace bt709 -color_range pc",
       0xDF, 0xDF, 0xDF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool hevc = std::string(c.name).find("hevc") != std::string::npos;
    generate(c.make + " -t 0.2 " + (hevc ? "-c:v libx265 -x265-params log-level=error" : "-c:v libx264 -crf 1"),
             c.name);
    const TessraFile converted = convertFile(c.name, {"--no-audio", "--dither", "off"});
    ASSERT_GT(converted.records(), 0u);
    const HamColour shown = converted.shown(0, converted.height / 2)[160];
    EXPECT_NEAR(shown.red, c.red / 17.0, 1.0);
    EXPECT_NEAR(shown.green, c.green / 17.0, 1.0);
    EXPECT_NEAR(shown.blue, c.blue / 17.0, 1.0);
  }
}

TEST_F(PictureTest, ColourChangesKeepTheirPlaceToThePixel) {
  // Stripes of two base colours, dark red and dark blue, 5 pixels wide once
  // the 4:2:0 picture is halved: every column shows its own stripe's colour
  // (within one step), also where a stripe starts at an odd column. Chroma
  // shared by pairs of columns shows a mix of the two there.
  generate(
      "-f lavfi -i \"nullsrc=s=640x400,geq=r='if(mod(floor(X/10),2),0,170)':g=0:b='if(mod(floor(X/10),2),170,0)'\" "
      "-t 0.2 -c:v rawvideo -pix_fmt yuv420p",
      "stripes.nut");
  const TessraFile converted = convertFile("stripes.nut", {"--no-audio"});
  ASSERT_GT(converted.records(), 0u);
  const HamColourRow row = converted.shown(0, converted.height / 2);
  for (int x = 0; x < kRowPixels; ++x) {
    const bool blue = (x / 5) % 2;
    SCOPED_TRACE("column " + std::to_string(x));
    EXPECT_NEAR(row[x].red, blue ? 0 : 10, 1);
    EXPECT_EQ(row[x].green, 0);
    EXPECT_NEAR(row[x].blue, blue ? 10 : 0, 1);
  }
}

TEST_F(PictureTest, TheOptimalEncoderWorksFromAllEightBitsOfAComponent) {
  // Each component of this colour lies 8 levels below a 4-bit step and 9
  // above the one before: nearest the upper, but cut to 5 bits and then to 4
  // it falls to the lower. (Under the rgb error, which counts each
  // component's miss alone; the perceptual one trades them for brightness.)
  generate("-f lavfi -i \"color=c=0x091A2B:s=320x200,format=rgb24\" -t 0.2 -c:v rawvideo -pix_fmt rgb24", "flat.nut");
  const struct {
    const char* encoder;
    int red, green, blue;
  } cases[] = {{"optimal", 1, 2, 3}, {"greedy", 0, 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoder);
    const TessraFile converted =
        convertFile("flat.nut", {"--no-audio", "--dither", "off", "--error", "rgb", "--encoder", c.encoder});
    ASSERT_GT(converted.records(), 0u);
    const HamColour shown = converted.shown(0, converted.height / 2)[160];
    EXPECT_EQ(shown.red, c.red);
    EXPECT_EQ(shown.green, c.green);
    EXPECT_EQ(shown.blue, c.blue);
  }
}

TEST_F(PictureTest, AnInterlacedMovingBarShowsOnce) {
  // A white bar moving across black, interlaced: each field sees it in
  // another place, so an undone picture shows it twice, combed.
  generate(
      "-f lavfi -i \"color=black:s=720x576:r=50,drawbox=x='mod(t*600\\,600)':y=0:w=40:h=576:c=white:t=fill\" "
      "-t 2 -vf tinterlace=mode=interleave_top,setfield=tff -c:v mpeg2video -flags +ilme+ildct -top 1 -b:v 8M "
      "-f mpegts",
      "interlaced.ts");
  const TessraFile converted = convertFile("interlaced.ts", {"--no-audio", "--dither", "off"});
  ASSERT_GT(converted.records(), 20u);
  for (size_t record : {size_t{10}, size_t{20}}) {
    for (int y : {converted.height / 2, converted.height / 2 + 1}) {
      const HamColourRow row = converted.shown(record, y);
      int edges = 0;
      for (int x = 1; x < 320; ++x) edges += (row[x].green > 7) != (row[x - 1].green > 7);
      EXPECT_LE(edges, 2) << "record " << record << ", row " << y;
    }
  }
}

TEST_F(PictureTest, AStillPictureIsHeldForItsSound) {
  generate("-f lavfi -i sine=f=440:d=3 -c:a pcm_u8 -ar 11025", "song.wav");
  generate("-f lavfi -i color=c=red:s=320x240 -frames:v 1", "cover.png");
  generate("-f lavfi -i color=c=red:s=320x240 -frames:v 1", "cover.jpg");
  // An mp3 with its cover art.
  ASSERT_EQ(
      std::system(("ffmpeg -v error -y -i '" + path("song.wav") + "' -i '" + path("cover.png") +
                   "' -map 0 -map 1 -c:a libmp3lame -c:v png -disposition:v attached_pic '" + path("song.mp3") + "'")
                      .c_str()),
      0);
  const struct {
    std::string input;
    std::vector<std::string> options;
    double frames;
  } cases[] = {
      // 3 s at 25 frames a second.
      {"song.mp3", {}, 75},
      {"cover.png", {"--audio", path("song.wav")}, 75},
      {"cover.jpg", {"--audio", path("song.wav")}, 75},
      // With no sound to last for, a picture is shown once, or for as long
      // as --duration asks.
      {"cover.png", {"--no-audio"}, 1},
      {"cover.png", {}, 1},
      {"cover.png", {"--duration", "2"}, 50},
      {"cover.jpg", {"--no-audio", "--duration", "0.5"}, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + (c.options.empty() ? "" : " " + c.options[0]));
    const TessraFile converted = convertFile(c.input, c.options);
    // The picture is red.
    EXPECT_NEAR(static_cast<double>(converted.records()), c.frames, c.frames > 1 ? 3 : 0);
    if (converted.records() > 0) {
      EXPECT_GE(converted.shown(converted.records() - 1, converted.height / 2)[160].red, 12);
    }
  }
  // The single frame is said, with the way to hold it longer.
  const ProgramResult r = tessra({"convert", path("cover.png"), path("once.tes")});
  EXPECT_NE(r.output.find("tessra: " + path("cover.png") +
                          ": a still picture without sound makes one frame; --duration T holds it for T seconds"),
            std::string::npos)
      << r.output;
}

TEST_F(PictureTest, AMirroredPictureIsShownMirrored) {
  // The left half white, the track's matrix a mirror image: shown, the white
  // is on the right.
  generate(
      "-f lavfi -i \"color=black:s=640x360,drawbox=x=0:y=0:w=320:h=360:c=white:t=fill\" -t 0.2 -c:v libx264 "
      "-pix_fmt yuv420p",
      "plain.mp4");
  std::vector<uint8_t> mirrored = readBytes(path("plain.mp4"));
  ASSERT_NO_FATAL_FAILURE(setTrackMatrix(mirrored, {-0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}));
  put("mirrored.mp4", mirrored);
  const TessraFile converted = convertFile("mirrored.mp4", {"--no-audio", "--dither", "off"});
  ASSERT_GT(converted.records(), 0u);
  const HamColourRow row = converted.shown(0, converted.height / 2);
  EXPECT_LE(row[40].green, 1);
  EXPECT_GE(row[280].green, 14);
}

}  // namespace
