// The sound tessra convert makes: dialogue in the centre of surround sound at
// its own level, and a level 8 bits carry.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ConversionFixture.h"
#include "HeardLevel.h"
#include "ProgramRun.h"
#include "TessraFile.h"
#include "Tools.h"

namespace {

class SoundTest : public ConversionFixture {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("ffmpeg");
    generate("-f lavfi -i testsrc2=s=320x240:r=25 -t 3 -c:v libx264 -pix_fmt yuv420p", "picture.mp4");
  }

  // The samples of every record of a conversion of picture.mp4 with the
  // sound of `sound`, as signed values over 128: channel `channel` of each.
  std::vector<double> convertedSound(const std::string& sound, std::vector<std::string> options, int channel = 0) {
    std::vector<std::string> arguments = {"convert", path("picture.mp4"), path("out.tes"), "--audio", path(sound)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProgramResult r = runProgram(TESSRA_BINARY, arguments, "");
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    const TessraFile file = TessraFile::load(path("out.tes"));
    std::vector<double> samples;
    for (size_t k = 0; k < file.records(); ++k) {
      const int8_t* block = file.sound(k, channel);
      for (int i = 0; i < file.samplesPerFrame; ++i) samples.push_back(block[i] / 128.0);
    }
    return samples;
  }

  static double peak(const std::vector<double>& samples) {
    double most = 0;
    for (double s : samples) most = std::max(most, std::fabs(s));
    return most;
  }
  // RMS level in dB of full scale over the middle of the sound.
  static double rmsDb(const std::vector<double>& samples) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = samples.size() / 4; i < samples.size() * 3 / 4; ++i, ++n) sum += samples[i] * samples[i];
    return n == 0 ? -200 : 10 * std::log10(sum / static_cast<double>(n) + 1e-20);
  }
};

TEST_F(SoundTest, DialogueInTheCentreKeepsItsLevel) {
  // A tone at 0.9 in the centre of 5.1, nothing elsewhere.
  generate("-f lavfi -i \"aevalsrc=0.9*sin(2*PI*1000*t):s=48000:d=3\" -af \"pan=5.1|FC=c0\" -c:a pcm_s16le",
           "centre.wav");
  const std::vector<double> mono = convertedSound("centre.wav", {"--loudness", "off"});
  EXPECT_NEAR(peak(mono), 0.9, 0.06);
  // In stereo at -3 dB on each side, the same loudness once both play.
  for (int channel : {0, 1}) {
    const std::vector<double> side = convertedSound("centre.wav", {"--loudness", "off", "--channels", "2"}, channel);
    EXPECT_NEAR(peak(side), 0.9 * 0.707, 0.06) << channel;
  }
}

TEST_F(SoundTest, QuietSoundIsBroughtToTheLoudnessAsked) {
  // A tone whose peaks are 30 dB below full scale.
  generate("-f lavfi -i \"aevalsrc=0.0316*sin(2*PI*1000*t):s=44100:d=3\" -c:a pcm_s16le", "quiet.wav");
  const double kept = rmsDb(convertedSound("quiet.wav", {"--loudness", "off"}));
  EXPECT_NEAR(kept, -33, 1.5);
  // A 1 kHz tone's loudness is about its RMS level plus 0.7 dB.
  const double normalised = rmsDb(convertedSound("quiet.wav", {}));
  EXPECT_NEAR(normalised, -16.7, 2);
  const double asked = rmsDb(convertedSound("quiet.wav", {"--loudness", "-23"}));
  EXPECT_NEAR(asked, -23.7, 2);
  // Peaks stay below full scale.
  EXPECT_LT(peak(convertedSound("quiet.wav", {"--loudness", "-5"})), 1.0);
}

// Sound read from a file is measured before it is made: it lands on the
// loudness asked for whatever its kind, with its true peaks under -1.5 dBTP
// (a margin for the meter's own reading of 8 bits). The span measured is the
// one converted.
TEST_F(SoundTest, SoundFromAFileLandsOnTheLoudnessAsked) {
  generate("-f lavfi -i testsrc2=s=320x240:r=10 -t 12 -c:v libx264 -pix_fmt yuv420p", "twelve.mp4");
  const struct {
    const char* name;
    const char* sound;  // an aevalsrc expression
    double seconds;
  } kinds[] = {
      {"quiet tone", "0.03*sin(2*PI*440*t)", 6},
      // Plucked notes over a bass: peaks well above their loudness.
      {"plucks", "0.5*sin(2*PI*330*t)*exp(-6*mod(t,0.5))+0.1*sin(2*PI*55*t)", 8},
      // Sharp clicks, whose peaks the limiter must hold down far.
      {"clicks", "0.9*sin(2*PI*1000*t)*exp(-40*mod(t,0.25))", 6},
      // Bursts of noise with pauses between, as syllables come.
      {"bursts", "if(lt(mod(t,0.7),0.35),0.5*(2*random(0)-1),0)", 10},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    generate(std::string("-f lavfi -i \"aevalsrc='") + kind.sound + "':s=44100:d=" + std::to_string(kind.seconds) +
                 "\" -c:a pcm_s16le",
             "kind.wav");
    const ProgramResult r = runProgram(TESSRA_BINARY,
                                       {"convert", path("twelve.mp4"), path("kind.tes"), "--audio", path("kind.wav"),
                                        "--fps", "10", "--duration", std::to_string(kind.seconds)},
                                       "");
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output.find("LU from it"), std::string::npos) << r.output;
    const HeardLevel heard = heardLevel(TessraFile::load(path("kind.tes")), 10, path("kind.s8"));
    EXPECT_NEAR(heard.lufs, -16, 1.5);
    EXPECT_LE(heard.truePeakDb, -1.0);
  }

  // 6 s of a tone 30 dB below the 6 s after it: the part converted is
  // brought to the loudness, whichever it is.
  generate("-f lavfi -i \"aevalsrc='if(lt(t,6),0.01,0.3)*sin(2*PI*1000*t)':s=44100:d=12\" -c:a pcm_s16le", "steps.wav");
  const std::vector<std::vector<std::string>> spans = {{}, {"--duration", "6"}, {"--start", "6"}};
  for (const auto& span : spans) {
    std::vector<std::string> arguments = {
        "convert", path("twelve.mp4"), path("steps.tes"), "--audio", path("steps.wav"), "--fps", "10"};
    arguments.insert(arguments.end(), span.begin(), span.end());
    SCOPED_TRACE(span.empty() ? std::string("whole") : span[0]);
    const ProgramResult r = runProgram(TESSRA_BINARY, arguments, "");
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NEAR(heardLevel(TessraFile::load(path("steps.tes")), 10, path("steps.s8")).lufs, -16, 1.5);
  }
}

// Sound from standard input can be read once: past the 3 s the loudness
// filter reads ahead, brought to its loudness as it comes, and said to be
// possibly off.
TEST_F(SoundTest, SoundReadOnceIsSaidToBeLevelledAsItComes) {
  generate("-f lavfi -i \"aevalsrc='0.03*sin(2*PI*440*t)':s=44100:d=4\" -c:a pcm_s16le", "tone.wav");
  const std::vector<uint8_t> wav = readBytes(path("tone.wav"));
  const ProgramResult r = runProgram(
      TESSRA_BINARY, {"convert", path("picture.mp4"), path("piped.tes"), "--audio", "-", "--loudness", "-16"},
      std::string(wav.begin(), wav.end()));
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_NE(r.output.find("tessra: standard input: its sound can be read only once, so it is brought to its "
                          "loudness as it comes and may end up a few LU from it"),
            std::string::npos)
      << r.output;
}

TEST_F(SoundTest, SoundBeforeTheFirstPictureIsKeptUnderIt) {
  // The picture starts 1 s after the sound; a beep 2 s into the sound.
  generate(
      "-itsoffset 1 -f lavfi -i testsrc2=s=320x240:r=25:d=3 -f lavfi -i "
      "\"aevalsrc='if(between(t,2,2.2),0.8*sin(2*PI*1000*t),0)':s=44100:d=4\" -c:v libx264 -pix_fmt yuv420p "
      "-c:a pcm_s16le -f matroska",
      "late-picture.mkv");
  const ProgramResult r =
      runProgram(TESSRA_BINARY, {"convert", path("late-picture.mkv"), path("late.tes"), "--loudness", "off"}, "");
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  const TessraFile file = TessraFile::load(path("late.tes"));
  ASSERT_GT(file.bytes.size(), 14u);
  const size_t records = file.records();
  // All 4 s of the sound, the first picture held over its first second.
  EXPECT_NEAR(static_cast<double>(records), 100, 2);
  int64_t firstLoud = -1;
  for (size_t k = 0; k < records && firstLoud < 0; ++k) {
    for (int i = 0; i < file.samplesPerFrame; ++i) {
      if (std::abs(file.sound(k, 0)[i]) > 40) {
        firstLoud = static_cast<int64_t>(k);
        break;
      }
    }
  }
  EXPECT_NEAR(static_cast<double>(firstLoud), 50, 1);
  // Frame 0 and frame 24 show the same (first) picture.
  EXPECT_TRUE(std::equal(file.row(0, 0), file.row(0, 0) + file.rowBytes(), file.row(24, 0)));
}

TEST_F(SoundTest, SoundAfterTheLastPictureKeepsThatPictureOnScreen) {
  // One second of pictures, six of sound with a beep 5 s in: every container
  // ends its pictures early the same way.
  for (const std::string container : {"mkv", "mp4", "ts"}) {
    const std::string name = "short-picture." + container;
    generate(
        "-f lavfi -i testsrc2=s=320x240:r=25:d=1 -f lavfi -i "
        "\"aevalsrc='if(between(t,5,5.2),0.8*sin(2*PI*1000*t),0)':s=44100:d=6\" -c:v libx264 -pix_fmt yuv420p",
        name);
    const ProgramResult r =
        runProgram(TESSRA_BINARY, {"convert", path(name), path("held.tes"), "--loudness", "off"}, "");
    ASSERT_EQ(r.exitStatus, 0) << container << "\n" << r.output;
    EXPECT_EQ(r.output.find("ends early"), std::string::npos) << container << "\n" << r.output;
    const TessraFile file = TessraFile::load(path("held.tes"));
    const size_t records = file.records();
    EXPECT_NEAR(static_cast<double>(records), 150, 2) << container;
    ASSERT_GT(records, 130u) << container;
    bool beeped = false;
    for (size_t k = 120; k < 135; ++k) {
      for (int i = 0; i < file.samplesPerFrame; ++i) beeped = beeped || std::abs(file.sound(k, 0)[i]) > 40;
    }
    EXPECT_TRUE(beeped) << container;
    // The last picture stays until the end.
    EXPECT_TRUE(std::equal(file.row(24, 0), file.row(24, 0) + file.rowBytes(), file.row(records - 1, 0))) << container;
  }
}

}  // namespace

// --start on a file of sound alone, in formats that seek and those that
// cannot here (an mp3, with its cover art or without): the beep 2 s in is
// heard 1 s into a conversion from 1 s.
TEST_F(SoundTest, AStartInAFileOfSoundAloneIsExact) {
  const std::string beep = "-f lavfi -i \"aevalsrc='if(gte(t,2),0.8*sin(2*PI*1000*t),0)':s=44100:d=4\" ";
  generate(beep + "-c:a libmp3lame", "beep.mp3");
  generate(beep +
               "-f lavfi -i color=c=red:s=64x64:d=1 -map 0 -map 1 -c:a libmp3lame -c:v png -frames:v 1 "
               "-disposition:v attached_pic",
           "cover.mp3");
  generate(beep + "-c:a libvorbis", "beep.ogg");
  generate(beep + "-c:a flac", "beep.flac");
  for (const char* name : {"beep.mp3", "cover.mp3", "beep.ogg", "beep.flac"}) {
    SCOPED_TRACE(name);
    const ProgramResult r = runProgram(
        TESSRA_BINARY, {"convert", path(name), path("b.tes"), "--start", "1", "--loudness", "off", "--fps", "25"}, "");
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const TessraFile file = TessraFile::load(path("b.tes"));
    ASSERT_NEAR(static_cast<double>(file.records()), 75, 2);
    size_t loud = 0;
    while (loud < file.records()) {
      const int8_t* block = file.sound(loud, 0);
      int most = 0;
      for (int i = 0; i < file.samplesPerFrame; ++i) most = std::max(most, std::abs(static_cast<int>(block[i])));
      if (most > 50) break;
      ++loud;
    }
    EXPECT_NEAR(static_cast<double>(loud), 25, 1);
  }
}

// Piped sound shorter than the 3 s the loudness filter reads ahead, mostly
// silence, is measured whole in memory: it lands on the loudness as from a
// file (the filter left clicks 28 dB under it), alone or beside pictures.
TEST_F(SoundTest, ShortSoundReadOnceIsMeasuredWhole) {
  const struct {
    const char* name;
    const char* sound;  // an aevalsrc expression
    double seconds;
  } kinds[] = {
      // Sharp clicks for a second, then silence.
      {"clicks", "if(lt(t,1),0.9*sin(2*PI*1000*t)*exp(-40*mod(t,0.25)),0)", 2.5},
      // Three syllables of noise.
      {"syllables", "if(between(t,0.5,1.0),0.9*(2*random(0)-1)*pow(sin(2*PI*6*t),6),0)", 2.5},
      {"a quiet tone", "0.01*sin(2*PI*440*t)", 2},
  };
  for (const auto& kind : kinds) {
    for (const bool alone : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (alone ? ", alone" : ", with --audio -"));
      generate(std::string("-f lavfi -i \"aevalsrc='") + kind.sound + "':s=44100:d=" + std::to_string(kind.seconds) +
                   "\" -c:a pcm_s16le",
               "short.wav");
      const std::vector<uint8_t> wav = readBytes(path("short.wav"));
      const std::vector<std::string> arguments =
          alone ? std::vector<std::string>{"convert", "-", path("short.tes")}
                : std::vector<std::string>{"convert", path("picture.mp4"), path("short.tes"), "--audio", "-"};
      const ProgramResult r = runProgram(TESSRA_BINARY, arguments, std::string(wav.begin(), wav.end()));
      ASSERT_EQ(r.exitStatus, 0) << r.output;
      EXPECT_EQ(r.output.find("LU from it"), std::string::npos) << r.output;
      const HeardLevel heard = heardLevel(TessraFile::load(path("short.tes")), 25, path("short.s8"));
      EXPECT_NEAR(heard.lufs, -16, 1.5);
      EXPECT_LE(heard.truePeakDb, -1.4);
    }
  }
}
