// Sound lands at its own time, whatever start padding its codec adds (an
// mp3 encoder's delay, Opus's pre-skip, AAC's priming, Vorbis's first
// block): bursts at known times in a sound file come back from the Tessra
// file's sound within a millisecond of those times, from the file's start
// and after --start, given with --audio and converted alone.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ConversionFixture.h"
#include "ProgramRun.h"
#include "TessraFile.h"
#include "Tools.h"

namespace {

// Two 5 ms bursts of 3 kHz, at 1 s and 2 s, in silence.
constexpr double kBurstSeconds[] = {1.0, 2.0};
const char kBursts[] =
    "-f lavfi -i \"aevalsrc='if(between(t,1,1.005)+between(t,2,2.005),0.8*sin(2*PI*3000*t),0)':s=48000:d=3\" ";

class SoundStartTest : public ConversionFixture {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("ffmpeg");
    generate("-f lavfi -i testsrc2=s=320x240:r=25 -t 3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p", "picture.mp4");
  }

  // Where the burst that should come `expected` seconds into the file's
  // sound begins: its first sample at half its peak or more, searched
  // 100 ms either side. NaN when nothing is heard there.
  static double burstAt(const TessraFile& file, double expected) {
    const double rate = file.samplesPerFrame * 25.0;
    std::vector<int> samples;
    for (size_t k = 0; k < file.records(); ++k) {
      const int8_t* block = file.sound(k, 0);
      samples.insert(samples.end(), block, block + file.samplesPerFrame);
    }
    const size_t from = static_cast<size_t>(std::max(0.0, (expected - 0.1) * rate));
    const size_t to = std::min(samples.size(), static_cast<size_t>((expected + 0.1) * rate));
    int peak = 0;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(samples[i]));
    if (peak < 20) return std::nan("");
    for (size_t i = from; i < to; ++i) {
      if (2 * std::abs(samples[i]) >= peak) return static_cast<double>(i) / rate;
    }
    return std::nan("");
  }
};

TEST_F(SoundStartTest, BurstsLandAtTheirTimesInEveryCodec) {
  struct Codec {
    const char* name;
    const char* encoding;
    double tolerance;  // seconds
  };
  const Codec codecs[] = {
      {"lame.mp3", "-c:a libmp3lame -b:a 128k", 0.001},
      {"vbr.mp3", "-c:a libmp3lame -q:a 4", 0.001},
      {"cover.mp3",
       "-f lavfi -i color=c=red:s=64x64:d=1 -map 0 -map 1 -c:a libmp3lame -c:v png -frames:v 1 "
       "-disposition:v attached_pic",
       0.001},
      {"speech.opus", "-c:a libopus", 0.001},
      // Matroska stamps in whole milliseconds, its codec delay among them.
      {"opus.mka", "-c:a libopus", 0.0015},
      {"music.m4a", "-c:a aac", 0.001},
      {"music44.m4a", "-ar 44100 -c:a aac", 0.001},
      {"music.ogg", "-c:a libvorbis", 0.001},
  };
  for (const Codec& codec : codecs) generate(std::string(kBursts) + codec.encoding, codec.name);
  // --start of none, just before the first burst and between the two.
  const double starts[] = {0, 0.99, 1.7};
  for (const Codec& codec : codecs) {
    for (const bool alone : {false, true}) {
      for (const double start : starts) {
        SCOPED_TRACE(std::string(codec.name) + (alone ? " alone" : " with --audio") + ", --start " +
                     std::to_string(start));
        std::vector<std::string> arguments = {"convert"};
        if (alone) {
          arguments.push_back(path(codec.name));
        } else {
          arguments.insert(arguments.end(), {path("picture.mp4"), "--audio", path(codec.name)});
        }
        arguments.insert(arguments.end(), {path("out.tes"), "--loudness", "off", "--start", std::to_string(start)});
        const ProgramResult r = runProgram(TESSRA_BINARY, arguments, "");
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        const TessraFile file = TessraFile::load(path("out.tes"));
        for (const double burst : kBurstSeconds) {
          if (burst < start) continue;
          const double heard = burstAt(file, burst - start);
          EXPECT_NEAR(heard, burst - start, codec.tolerance) << "the burst at " << burst << " s";
        }
      }
    }
  }
}

}  // namespace
