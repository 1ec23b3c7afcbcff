// What tessra convert's sound keeps of its source: the band up to 10 kHz
// at the default rate, nothing above the band folded back into it, and a
// limiter that holds peaks down by a few dB at most, the loudness giving
// way instead and said.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ConversionFixture.h"
#include "HeardLevel.h"
#include "ProgramRun.h"
#include "TessraFile.h"
#include "Tools.h"

namespace {

class SoundQualityTest : public ConversionFixture {
 protected:
  void SetUp() override { REQUIRE_TOOLS("ffmpeg"); }

  // Converts `sound` (a file of sound alone) with `options`; the file's
  // samples as values over 128, and what the program said.
  std::vector<double> converted(const std::string& sound, std::vector<std::string> options, std::string& said) {
    std::vector<std::string> arguments = {"convert", path(sound), path("out.tes"), "--encoder", "greedy"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProgramResult r = runProgram(TESSRA_BINARY, arguments, "");
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    said = r.output;
    const TessraFile file = TessraFile::load(path("out.tes"));
    rate_ = file.samplesPerFrame * 25;
    std::vector<double> samples;
    for (size_t k = 0; k < file.records(); ++k) {
      const int8_t* block = file.sound(k, 0);
      for (int i = 0; i < file.samplesPerFrame; ++i) samples.push_back(block[i] / 128.0);
    }
    return samples;
  }

  // The amplitude of the sine at `hz` in the middle half of `samples` (at
  // the rate of the last conversion), through a Hann window.
  double amplitudeAt(const std::vector<double>& samples, double hz) const {
    const size_t from = samples.size() / 4, count = samples.size() / 2;
    double re = 0, im = 0, weights = 0;
    for (size_t i = 0; i < count; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(count));
      const double phase = 2 * M_PI * hz * static_cast<double>(from + i) / rate_;
      re += w * samples[from + i] * std::cos(phase);
      im += w * samples[from + i] * std::sin(phase);
      weights += w;
    }
    return 2 * std::hypot(re, im) / weights;
  }

  int rate_ = 0;
};

TEST_F(SoundQualityTest, TheBandReachesTenKilohertzAndNothingAboveItComesBack) {
  const struct {
    const char* name;
    double hz, amplitude;
    std::vector<std::string> options;
    double heardAt;          // where its sound should be: the tone, or its alias
    double leastDb, mostDb;  // what is heard there against the tone
  } cases[] = {
      {"1 kHz", 1000, 0.4, {}, 1000, -0.5, 0.5},
      {"9.5 kHz, in the band", 9500, 0.4, {}, 9500, -1.5, 0.5},
      // 4% past the band's edge: what comes back at 22050 - f is an alias.
      {"11.5 kHz, above the band", 11500, 0.5, {}, 22050 - 11500, -200, -50},
      {"5.8 kHz, above the band at 11000 Hz", 5800, 0.5, {"--rate", "11025"}, 11000 - 5800, -200, -50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    generate("-f lavfi -i \"aevalsrc='" + std::to_string(c.amplitude) + "*sin(2*PI*" + std::to_string(c.hz) +
                 "*t)':s=44100:d=4\" -c:a pcm_s16le",
             "tone.wav");
    std::vector<std::string> options = {"--loudness", "off"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    std::string said;
    const std::vector<double> samples = converted("tone.wav", options, said);
    ASSERT_GT(samples.size(), 10000u);
    const double db = 20 * std::log10(amplitudeAt(samples, c.heardAt) / c.amplitude + 1e-12);
    EXPECT_GE(db, c.leastDb);
    EXPECT_LE(db, c.mostDb);
  }
}

// Clicks far above a quiet tone: brought to -16 LUFS, the clicks would be
// cut by some 20 dB. They are cut by 3 dB at most, the loudness reached is
// said, and the true peaks stay under -1.5 dBTP.
TEST_F(SoundQualityTest, PeaksAreCutByAFewDecibelsAtMostAndTheLevelReachedIsSaid) {
  generate(
      "-f lavfi -i \"aevalsrc='0.02*sin(2*PI*500*t)+if(lt(mod(t,0.5),0.004),0.9*sin(2*PI*2000*t),0)':s=44100:d=6\" "
      "-c:a pcm_s16le",
      "clicks.wav");
  std::string said;
  const std::vector<double> samples = converted("clicks.wav", {}, said);
  ASSERT_GT(samples.size(), 10000u);
  const std::string words = "clicks.wav: its sound is brought to ";
  const size_t at = said.find(words);
  ASSERT_NE(at, std::string::npos) << said;
  const double reached = std::strtod(said.c_str() + at + words.size(), nullptr);
  EXPECT_NE(said.find("LUFS, not -16: its peaks would need cuts of more than 3 dB"), std::string::npos) << said;
  EXPECT_LT(reached, -17);

  // The cut: the clicks' peak against the quiet tone, here and in the source.
  double peak = 0;
  for (double s : samples) peak = std::max(peak, std::fabs(s));
  const double cutDb = 20 * std::log10((0.9 / 0.02) / (peak / amplitudeAt(samples, 500)));
  EXPECT_LE(cutDb, 3.5);

  const HeardLevel heard = heardLevel(TessraFile::load(path("out.tes")), 25, path("out.s8"));
  EXPECT_NEAR(heard.lufs, reached, 1);
  // (The meter reads 8 bits a little high.)
  EXPECT_LE(heard.truePeakDb, -1.4);
}

}  // namespace
