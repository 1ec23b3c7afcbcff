// The tessra program run as a user runs it: on files the converter wrote, on
// files built here, and on files that are not Tessra files at all.

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "ConversionFixture.h"
#include "ExpectedOutput.h"
#include "PngFile.h"
#include "SmallVideo.h"
#include "TessraHeaderBytes.h"

namespace {

// What a HAM6 display shows for `codes`, each component times 17: written
// plainly from the format's definition rather than shared with the tools.
std::vector<uint8_t> displayedRow(const std::vector<uint8_t>& codes) {
  int held[3] = {0, 0, 0};  // red, green, blue
  std::vector<uint8_t> rgb;
  for (uint8_t code : codes) {
    const int value = code & 15;
    switch (code >> 4) {
      case 0: {
        const int bright = value & 8 ? 5 : 0;
        held[0] = bright + (value & 4 ? 10 : 0);
        held[1] = bright + (value & 2 ? 10 : 0);
        held[2] = bright + (value & 1 ? 10 : 0);
        break;
      }
      case 1: held[2] = value; break;
      case 2: held[0] = value; break;
      default: held[1] = value; break;
    }
    for (int c : held) rgb.push_back(static_cast<uint8_t>(c * 17));
  }
  return rgb;
}

// The codes of a planar row, read plainly bit by bit.
std::vector<uint8_t> codesOf(const uint8_t* planes) {
  std::vector<uint8_t> codes(320, 0);
  for (int x = 0; x < 320; ++x)
    for (int p = 0; p < 6; ++p)
      if (planes[40 * p + x / 8] & (0x80 >> (x % 8))) codes[x] |= static_cast<uint8_t>(1 << p);
  return codes;
}

class TessraToolTest : public ConversionFixture {
 protected:
  ProgramResult tessra(const std::vector<std::string>& arguments) { return runProgram(TESSRA_BINARY, arguments, ""); }

  // Every PNG of the export against the frames of `tes`, and the sound
  // against the WAV the conversion read.
  void expectExportMatches(const std::string& tes, const std::vector<uint8_t>& wav, int frames, int height,
                           int samplesPerFrame) {
    ProgramResult r = tessra({"export", tes, path("out")});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const std::vector<uint8_t> file = readBytes(tes);
    const size_t record = static_cast<size_t>(height) * 240 + samplesPerFrame;
    ASSERT_EQ(file.size(), 14 + frames * record);
    for (int f = 0; f < frames; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06d.png", f + 1);
      const PngPicture picture = readPng(path("out") + name);
      ASSERT_EQ(picture.width, 320) << name;
      ASSERT_EQ(picture.height, height) << name;
      for (int y = 0; y < height; ++y) {
        const std::vector<uint8_t> expected = displayedRow(codesOf(&file[14 + f * record + y * 240]));
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), picture.rgb.begin() + y * 960))
            << name << " row " << y;
      }
    }
    // The samples are the sound file's bytes from offset 50 on, each turned
    // signed and back.
    const std::vector<uint8_t> sound = readBytes(path("out") + "/sound.wav");
    ASSERT_EQ(sound.size(), 44u + frames * samplesPerFrame);
    EXPECT_TRUE(std::equal(sound.begin() + 44, sound.end(), wav.begin() + 50));
  }
};

// The manual page names every option each command's help tells of, so that
// an option added to a command's table is not left out of it.
TEST_F(TessraToolTest, TheManualNamesEveryOptionOfEveryCommand) {
  const std::vector<uint8_t> page = readBytes(AVI2TESSRA_SOURCE_DIR "/docs/tessra.1");
  const std::string manual(page.begin(), page.end());
  for (const char* command : {"info", "convert", "export", "sheet", "play"}) {
    const ProgramResult help = tessra({command, "--help"});
    ASSERT_EQ(help.exitStatus, 0) << command;
    size_t options = 0;
    for (size_t at = help.output.find("--"); at != std::string::npos; at = help.output.find("--", at + 2)) {
      size_t end = at + 2;
      while (end < help.output.size() &&
             (std::islower(static_cast<unsigned char>(help.output[end])) || help.output[end] == '-')) {
        ++end;
      }
      if (end == at + 2) continue;
      std::string escaped;  // as groff writes it: every "-" as "\-"
      for (size_t i = at; i < end; ++i)
        escaped += help.output[i] == '-' ? std::string("\\-") : std::string(1, help.output[i]);
      EXPECT_NE(manual.find(escaped), std::string::npos) << command << ": " << help.output.substr(at, end - at);
      ++options;
    }
    EXPECT_GT(options, 0u) << command;
  }
}

TEST_F(TessraToolTest, ExportOfAConvertedSmallVideoShowsTheDisplayedColoursAndTheSound) {
  put("v.avi", small_video::avi(3, 3));
  const std::vector<uint8_t> wav = wavFile(11025, 1, small_video::samples(3000));
  put("s.wav", wav);
  ASSERT_EQ(convert({path("v.avi")}, "y\n" + path("s.wav") + "\n" + path("v.tes") + "\ny\n").exitStatus, 0);
  expectExportMatches(path("v.tes"), wav, 3, 4, 440);
  // The hand-worked first row: red in column 0 (code 4), then full red.
  const PngPicture first = readPng(path("out") + "/frame-000001.png");
  EXPECT_EQ(std::vector<uint8_t>(first.rgb.begin(), first.rgb.begin() + 6),
            (std::vector<uint8_t>{170, 0, 0, 255, 0, 0}));
}

TEST_F(TessraToolTest, ExportOfAConvertedFfmpegVideoShowsTheDisplayedColoursAndTheSound) {
  ASSERT_EQ(
      convert({fixture("ffmpeg_video_audio.avi")}, "y\n" + fixture("ffmpeg_mono.wav") + "\n" + path("f.tes") + "\nn\n")
          .exitStatus,
      0);
  expectExportMatches(path("f.tes"), readBytes(fixture("ffmpeg_mono.wav")), 5, 24, 440);
}

TEST_F(TessraToolTest, ExportTakesARangeAScaleAndMakesASheet) {
  put("v.avi", small_video::avi(5, 5));
  put("s.wav", wavFile(11025, 1, small_video::samples(3000)));
  ASSERT_EQ(convert({path("v.avi")}, "y\n" + path("s.wav") + "\n" + path("v.tes") + "\nn\n").exitStatus, 0);
  struct stat info;
  ProgramResult r = tessra({"export", path("v.tes"), path("range"), "--frames", "2-3", "--scale", "3"});
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  // The sheet alone, of the frames asked for.
  r = tessra({"export", path("v.tes"), path("sheet"), "--frames", "2-3", "--sheet"});
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_EQ(stat((path("sheet") + "/frame-000002.png").c_str(), &info), -1);
  EXPECT_EQ(stat((path("sheet") + "/sound.wav").c_str(), &info), -1);
  EXPECT_EQ(readPng(path("sheet") + "/sheet.png").width, 2 * 328 + 8);
  EXPECT_NE(stat((path("range") + "/frame-000001.png").c_str(), &info), 0);
  EXPECT_EQ(stat((path("range") + "/frame-000004.png").c_str(), &info), -1);
  const PngPicture scaled = readPng(path("range") + "/frame-000002.png");
  EXPECT_EQ(scaled.width, 960);
  EXPECT_EQ(scaled.height, 12);
  // Each pixel three times across and down: the top-left 3 by 3 are equal.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_TRUE(std::equal(scaled.rgb.begin(), scaled.rgb.begin() + 3, scaled.rgb.begin() + (y * 960 + x) * 3));
  EXPECT_EQ(readBytes(path("range") + "/sound.wav").size(), 44u + 2 * 440);
}

// Names planted in the folder before an export (a link to another file, a
// link to a file not there yet, a second name of another file) are replaced
// by the exported files, and nothing they point at is written or made.
TEST_F(TessraToolTest, ExportWritesNothingThroughNamesPlantedInItsFolder) {
  put("v.avi", small_video::avi(2, 2));
  put("s.wav", wavFile(11025, 1, small_video::samples(3000)));
  ASSERT_EQ(convert({path("v.avi")}, "y\n" + path("s.wav") + "\n" + path("v.tes") + "\nn\n").exitStatus, 0);
  const std::vector<uint8_t> victim = {'m', 'i', 'n', 'e'};
  put("victim.txt", victim);
  put("second.txt", victim);
  ASSERT_EQ(mkdir(path("out").c_str(), 0755), 0);
  const struct {
    const char* name;
    const char* how;  // "link" to, or "name" (hard link) of, the target
    std::string target;
  } planted[] = {
      {"frame-000001.png", "link", "../victim.txt"},
      {"sound.wav", "link", path("made-by-export.txt")},
      {"frame-000002.png", "name", path("second.txt")},
      {"sheet.png", "link", "../victim.txt"},
  };
  for (const auto& p : planted) {
    const std::string at = path("out") + "/" + p.name;
    const int made =
        std::string(p.how) == "link" ? symlink(p.target.c_str(), at.c_str()) : link(p.target.c_str(), at.c_str());
    ASSERT_EQ(made, 0) << p.name;
  }
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--sheet"}}) {
    std::vector<std::string> arguments = {"export", path("v.tes"), path("out")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProgramResult r = tessra(arguments);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
  }
  EXPECT_TRUE(readBytes(path("victim.txt")) == victim);
  EXPECT_TRUE(readBytes(path("second.txt")) == victim);
  struct stat info;
  EXPECT_NE(lstat(path("made-by-export.txt").c_str(), &info), 0);
  for (const auto& p : planted) {
    ASSERT_EQ(lstat((path("out") + "/" + p.name).c_str(), &info), 0) << p.name;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << p.name;
    EXPECT_EQ(info.st_nlink, 1u) << p.name;
  }
  EXPECT_EQ(readPng(path("out") + "/frame-000001.png").width, 320);
}

// One rule for info, export and play: a file with a problem ends each with
// status 1 and the same words; the whole records of a file whose last record
// is cut short are still exported, and one without a whole record is
// refused by both.
TEST_F(TessraToolTest, InfoExportAndPlayAgreeOnEveryFile) {
  put("v.avi", small_video::avi(2, 2));
  put("s.wav", wavFile(11025, 1, small_video::samples(3000)));
  ASSERT_EQ(convert({path("v.avi")}, "y\n" + path("s.wav") + "\n" + path("sound.tes") + "\nn\n").exitStatus, 0);
  const std::vector<uint8_t> sound = readBytes(path("sound.tes"));
  const size_t record = (sound.size() - 14) / 2;
  std::vector<uint8_t> partial = sound;
  partial.resize(sound.size() + 40, 0);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* said;  // by all three; nothing for a sound file
    int exported;      // frames export writes
  } cases[] = {
      {"sound", sound, "", 2},
      {"a partial last record", partial, "partial last record (40 bytes)", 2},
      {"the header alone", std::vector<uint8_t>(sound.begin(), sound.begin() + 14), "no whole record", 0},
      {"a record cut short alone", std::vector<uint8_t>(sound.begin(), sound.begin() + 14 + record / 2),
       "no whole record", 0},
  };
  for (const auto& c : cases) {
    put("f.tes", c.bytes);
    std::remove((path("out") + "/frame-000001.png").c_str());
    const ProgramResult info = tessra({"info", path("f.tes")});
    const ProgramResult exported = tessra({"export", path("f.tes"), path("out")});
    const ProgramResult played = tessra({"play", path("f.tes")});  // no display here
    const bool isSound = *c.said == 0;
    EXPECT_EQ(info.exitStatus, isSound ? 0 : 1) << c.what << "\n" << info.output;
    EXPECT_EQ(exported.exitStatus, isSound ? 0 : 1) << c.what << "\n" << exported.output;
    EXPECT_EQ(played.exitStatus, 1) << c.what << "\n" << played.output;
    if (!isSound) {
      for (const ProgramResult* r : {&info, &exported, &played}) {
        EXPECT_NE(r->output.find(c.said), std::string::npos) << c.what << "\n" << r->output;
      }
    }
    struct stat st;
    EXPECT_EQ(stat((path("out") + "/frame-000001.png").c_str(), &st) == 0, c.exported > 0) << c.what;
  }
}

TEST_F(TessraToolTest, InfoTellsWhetherEachFileIsSound) {
  put("v.avi", small_video::avi(3, 3));
  put("s.wav", wavFile(22050, 2, small_video::samples(6000)));
  ASSERT_EQ(convert({path("v.avi")}, "y\n" + path("s.wav") + "\n" + path("good.tes") + "\nn\n").exitStatus, 0);
  std::vector<uint8_t> cut = readBytes(path("good.tes"));
  cut.resize(cut.size() - 7);
  put("cut.tes", cut);
  ProgramResult good = tessra({"info", path("good.tes")});
  EXPECT_EQ(good.exitStatus, 0) << good.output;
  for (const char* line :
       {"samples per frame  882", "audio period       162 (22096.0 Hz)", "channels           2", "height             4",
        "width              320", "record length      2724 bytes", "records            3",
        "frame rate         25.052 frames/s", "duration           0.12 s", "  ok"}) {
    EXPECT_NE(good.output.find(line), std::string::npos) << line << "\n" << good.output;
  }
  ProgramResult both = tessra({"info", "--json", path("good.tes"), path("cut.tes")});
  EXPECT_EQ(both.exitStatus, 1);
  EXPECT_NE(both.output.find("\"records\":3,"), std::string::npos) << both.output;
  EXPECT_NE(both.output.find("\"problems\":[\"partial last record (2717 bytes)\"]"), std::string::npos) << both.output;
  EXPECT_EQ(std::count(both.output.begin(), both.output.end(), '\n'), 2);
  // A file that cannot be opened gets its line too, with why.
  ProgramResult missing = tessra({"info", "--json", path("good.tes"), path("none.tes")});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.output.find("/none.tes\",\"error\":\"No such file or directory\",\"ok\":false}"), std::string::npos)
      << missing.output;
  // The byte 0xFF and the character U+00FF are two names, two strings.
  put("\xff.tes", readBytes(path("good.tes")));
  put("\xc3\xbf.tes", readBytes(path("good.tes")));
  const ProgramResult names = tessra({"info", "--json", path("\xff.tes"), path("\xc3\xbf.tes")});
  EXPECT_NE(names.output.find("/\\udcff.tes\""), std::string::npos) << names.output;
  EXPECT_NE(names.output.find("/\xc3\xbf.tes\""), std::string::npos) << names.output;
}

TEST_F(TessraToolTest, BadFilesAreNamedAndEndWithStatusOne) {
  std::vector<uint8_t> random(5000);
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  put("empty.tes", {});
  put("random.tes", random);
  // A header cut short after its first three fields' first bytes.
  std::vector<uint8_t> cut = tessraHeaderBytes({});
  cut.resize(7);
  put("header.tes", cut);
  // The largest record the header allows, and a file far too short for it.
  std::vector<uint8_t> huge = tessraHeaderBytes({32767, 32767, 2, 216});
  huge.resize(huge.size() + 100);
  put("huge.tes", huge);
  mkdir(path("folder.tes").c_str(), 0755);
  const std::string files[] = {"empty.tes", "random.tes", "header.tes", "huge.tes", "folder.tes", "absent.tes"};
  for (const std::string& name : files) {
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"info", path(name)}, {"export", path(name), path("x")}, {"play", path(name)}}) {
      ProgramResult r = tessra(command);
      EXPECT_EQ(r.exitStatus, 1) << command[0] << " " << name << "\n" << r.output;
      EXPECT_NE(r.output.find(path(name)), std::string::npos) << command[0] << " " << name << "\n" << r.output;
    }
  }
}

TEST_F(TessraToolTest, PlayWithoutADisplaySaysSo) {
  put("v.avi", small_video::avi(3, 3));
  put("s.wav", wavFile(11025, 1, small_video::samples(3000)));
  ASSERT_EQ(convert({path("v.avi")}, "y\n" + path("s.wav") + "\n" + path("v.tes") + "\nn\n").exitStatus, 0);
  ProgramResult r = tessra({"play", path("v.tes")});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
}

TEST_F(TessraToolTest, AMistypedOptionIsSaidInOneLineWithAPointerToTheHelp) {
  const struct {
    std::vector<std::string> command;
    std::string complaint;
  } cases[] = {
      {{"convert", "--fsp", "5", "in.mp4", "out.tes"}, "unknown option --fsp"},
      {{"convert", "--fps", "0", "in.mp4", "out.tes"}, "--fps takes a whole number from 1 to 250"},
      {{"convert", "in.mp4", "out.tes", "--rate"}, "--rate takes a value"},
      {{"export", "--scale", "9", "f.tes", "d"}, "--scale takes a whole number from 1 to 8"},
      {{"info", "--jsno", "f.tes"}, "unknown option --jsno"},
      {{"play", "--loud", "f.tes"}, "unknown option --loud"},
  };
  for (const auto& c : cases) {
    ProgramResult r = tessra(c.command);
    const std::string& name = c.command[0];
    EXPECT_EQ(r.exitStatus, 1) << name;
    EXPECT_EQ(r.output, "tessra " + name + ": " + c.complaint + "\n(tessra " + name + " --help tells the options)\n");
  }
}

TEST_F(TessraToolTest, AMistypedCommandIsSaidInTwoLinesWithTheNearestOne) {
  const struct {
    const char* typed;
    const char* meant;  // empty: nothing near enough
  } cases[] = {
      {"convrt", "convert"}, {"ifno", "info"}, {"shet", "sheet"}, {"plya", "play"},
      {"exprot", "export"},  {"xyz", ""},      {"compile", ""},
  };
  for (const auto& c : cases) {
    const ProgramResult r = tessra({c.typed, "f.tes"});
    EXPECT_EQ(r.exitStatus, 1) << c.typed;
    const std::string meant = *c.meant != 0 ? std::string("; did you mean ") + c.meant + "?" : "";
    EXPECT_EQ(r.output,
              std::string("tessra: no command \"") + c.typed + "\"" + meant + "\n(tessra --help tells the commands)\n");
  }
}

TEST_F(TessraToolTest, HelpIsThereForEveryCommand) {
  // Help wins wherever it stands among the options, whatever else is wrong.
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"info", "--help"},
                                             {"export", "--help"},
                                             {"play", "--help"},
                                             {"convert", "--help"},
                                             {"info", "x.tes", "-h"},
                                             {"export", "--scale", "99", "f", "--help"},
                                             {"play", "x.tes", "--help"},
                                             {"convert", "--fps", "0", "in", "--help", "out"}}) {
    ProgramResult r = tessra(command);
    EXPECT_EQ(r.exitStatus, 0) << command[0] << " " << command.back();
    EXPECT_EQ(r.output.rfind("usage: tessra " + (command.size() > 1 ? command[0] : std::string()), 0), 0u) << r.output;
  }
  // After "--", and as part of another word, it is a name.
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"info", "--", "--help"}, {"info", "-hx"}, {"convert", "-hq", "out"}}) {
    ProgramResult r = tessra(command);
    EXPECT_EQ(r.exitStatus, 1) << command.back();
    EXPECT_EQ(r.output.rfind("tessra", 0), 0u) << "a complaint, not the help alone: " << r.output;
  }
  EXPECT_EQ(tessra({}).exitStatus, 1);
  EXPECT_EQ(tessra({"frobnicate"}).exitStatus, 1);
}

}  // namespace
