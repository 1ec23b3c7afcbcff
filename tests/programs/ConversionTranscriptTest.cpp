// The converter's console dialogue, run as a user runs it.

#include <sys/stat.h>
#include <unistd.h>

#include "ConversionFixture.h"
#include "ExpectedOutput.h"
#include "SmallVideo.h"

namespace {

// Feeds the converter arguments and scripted answers, then compares its complete console output,
// and mostly its exit status, with text put together here. Each test first writes the inputs it
// needs, runs the program through convert or, for the interactive case, runInTerminal, and builds
// the expected text from consoleBanner, a video report and the questions in order. The comparisons
// are exact, so a changed blank or line end in any message fails them. The report below belongs to
// small_video::avi(3, 3), and several tests share it.
const char kSmallReport[] =
    "FPS:  25\r\nFrames:  3\r\nHorizontal Resolution:  320\r\nVertical Resolution:  4\r\n"
    "bit depth: 15/16\r\n";

// Any failure of stat counts as absent, not only a missing file.
bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

class ConversionTranscriptTest : public ConversionFixture {};

TEST_F(ConversionTranscriptTest, WithoutArgumentsTheEmptyNameCannotBeOpened) {
  ProgramResult r = convert({}, "");
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.output, consoleBanner("") + "can't open input file: No such file or directory\r\n");
}

// The file name holds a blank and the shell is not involved: path("my") and "movie.avi" arrive as
// two arguments, and the banner must show them as one name.
TEST_F(ConversionTranscriptTest, ArgumentsAreJoinedWithSingleBlanks) {
  put("my movie.avi", small_video::avi(3, 3));
  ProgramResult r = convert({path("my"), "movie.avi"}, "n\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, consoleBanner(path("my movie.avi")) + kSmallReport + "Is this correct (y/n) ");
}

// The report is printed field by field, so each expected text stops at the field that is refused:
// the 640 wide video never gets as far as its vertical resolution. The "y" on the input goes
// unasked for, as no question appears.
TEST_F(ConversionTranscriptTest, RefusedVideosEndAfterTheirMessage) {
  AviParameters wide;
  wide.width = 640;
  AviParameters deep;
  deep.bitCount = 24;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string printed;
  } cases[] = {
      {"wide", aviHeader(wide).bytes(),
       "FPS:  25\r\nFrames:  1\r\nHorizontal Resolution:  640\r\n"
       "horizontal resolutions other than 320 are not supported!\r\n"},
      {"deep", aviHeader(deep).bytes(),
       "FPS:  25\r\nFrames:  1\r\nHorizontal Resolution:  320\r\nVertical Resolution:  200\r\n"
       "bit depth: 24\r\n24-bits not supported!\r\n"},
      {"sound", wavFile(11025, 1, std::vector<uint8_t>(500, 128)),
       "The specified file doesn't have a video stream!\r\n"},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "The specified file doesn't have a RIFF header!\r\n"},
  };
  for (const auto& c : cases) {
    put(c.name, c.bytes);
    ProgramResult r = convert({path(c.name)}, "y\n");
    EXPECT_EQ(r.exitStatus, 1) << c.name;
    EXPECT_EQ(r.output, consoleBanner(path(c.name)) + c.printed) << c.name;
  }
}

TEST_F(ConversionTranscriptTest, VideosThatCannotBeOpenedSaySoWithTheReason) {
  // The directory has to exist before the runs, or its case would give the same reason as the
  // absent file.
  ASSERT_EQ(mkdir(path("folder.avi").c_str(), 0755), 0);
  const struct {
    std::string name;
    const char* reason;
  } cases[] = {
      {path("absent.avi"), "No such file or directory"},
      {path("folder.avi"), "Is a directory"},
      {path("absent.avi/v.avi"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    ProgramResult r = convert({c.name}, "y\n");
    EXPECT_EQ(r.exitStatus, 1) << c.name;
    EXPECT_EQ(r.output, consoleBanner(c.name) + "can't open input file: " + c.reason + "\r\n") << c.name;
  }
}

// Leading blanks and quotes around the answer are dropped and a comma ends it, so "   n", "\"n\""
// and "n,more" all count as no. A trailing blank is kept, which makes "n " a different answer, and
// an empty line or the end of input also goes on.
TEST_F(ConversionTranscriptTest, OnlyAnExactNoEndsTheConfirmation) {
  put("v.avi", small_video::avi(3, 3));
  put("s.wav", wavFile(11025, 1, small_video::samples(2000)));
  const std::string asked = consoleBanner(path("v.avi")) + kSmallReport + "Is this correct (y/n) ";
  // With no input left the audio name is empty, and opening it fails with this reason.
  const std::string audioRefused =
      "audio file (must be 8-bit uncompressed WAV)\r\ncan't open audio file: No such file or directory\r\n";
  const struct {
    const char* answer;
    bool ends;
  } cases[] = {{"n\n", true},      {"N\n", true},   {"   n\n", true}, {"\"n\"\n", true},
               {"n,more\n", true}, {"no\n", false}, {"n \n", false},  {"y\n", false},
               {"Y\n", false},     {"\n", false},   {"", false}};
  for (const auto& c : cases) {
    ProgramResult r = convert({path("v.avi")}, c.answer);
    // Going on, the piped input then runs out at the audio question, and
    // nothing was converted.
    EXPECT_EQ(r.exitStatus, c.ends ? 0 : 1) << c.answer;
    EXPECT_EQ(r.output, asked + (c.ends ? "" : audioRefused)) << "answer " << c.answer;
    // With the rest of a dialogue after it, only an answer that ends the run
    // leaves no output behind.
    const std::string answer(c.answer);
    // Without a line feed of its own, the answer would run together with the audio path that
    // follows.
    if (answer.empty() || answer.back() != '\n') continue;
    // The answers after the first are the sound file, the output file and no dithering. Both
    // outcomes exit with 0, so only the presence of the output file tells them apart.
    ProgramResult whole = convert({path("v.avi")}, answer + path("s.wav") + "\n" + path("out") + "\nn\n");
    EXPECT_EQ(whole.exitStatus, 0) << c.answer;
    EXPECT_EQ(exists(path("out")), !c.ends) << c.answer;
    // Clears the output for the next case, which would otherwise find the file left by this one.
    // Where none was written the call fails, and that is ignored.
    unlink(path("out").c_str());
  }
}

// Commas separate answers just as line ends do, so two lines serve four questions. Piped input is
// not echoed, which is why the questions run on from one another in the output.
TEST_F(ConversionTranscriptTest, AcceptedRunAsked) {
  put("v.avi", small_video::avi(3, 3));
  put("s.wav", wavFile(11025, 1, small_video::samples(2000)));
  ProgramResult r = convert({path("v.avi")}, "y," + path("s.wav") + "\n" + path("out") + ",n\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, consoleBanner(path("v.avi")) + kSmallReport +
                          "Is this correct (y/n) audio file (must be 8-bit uncompressed WAV)\r\n"
                          "samplerate:  11025\r\nchannels:  1\r\noutput file enable dithering (y/n) ");
}

// For a depth of 15 neither a value nor a line end follows "bit depth: ", so the question
// continues on the same line.
TEST_F(ConversionTranscriptTest, OddDepthLeavesTheReportLineOpen) {
  AviParameters p;
  p.bitCount = 15;
  put("v.avi", aviHeader(p).bytes());
  ProgramResult r = convert({path("v.avi")}, "n\n");
  EXPECT_EQ(r.output, consoleBanner(path("v.avi")) +
                          "FPS:  25\r\nFrames:  1\r\nHorizontal Resolution:  320\r\n"
                          "Vertical Resolution:  200\r\nbit depth: Is this correct (y/n) ");
}

TEST_F(ConversionTranscriptTest, TerminalShowsMarkerEchoAndOneLineEnd) {
  put("v.avi", small_video::avi(3, 3));
  put("s.wav", wavFile(11025, 1, small_video::samples(2000)));
  // The second answer names a file that does not exist, so the audio question comes twice and five
  // answers serve four questions.
  ProgramResult r =
      runInTerminal(AVI2TESSRA_BINARY, {path("v.avi")}, {"y", "nothing.wav", path("s.wav"), path("out"), "n"});
  EXPECT_EQ(r.exitStatus, 0);
  // The terminal turns every line feed it is sent into CR LF, so a line end
  // the program prints shows as CR CR LF; the echoed Enter shows as CR LF.
  auto lines = [](const std::string& text) {
    std::string shown;
    for (char c : text) {
      if (c == '\n') shown += '\r';
      shown += c;
    }
    return shown;
  };
  // The "? " marker is printed before an answer is read, and the typed text follows it.
  auto echo = [](const std::string& answer) { return "? " + answer + "\r\n"; };
  const std::string asked = "audio file (must be 8-bit uncompressed WAV)\r\n";
  // The size is 14 bytes of header plus 3 records, each of 4 rows of 240 bytes and 440 bytes of
  // sound: 14 + 3 * 1400 = 4214. The summary is not passed through lines() because it ends in a
  // bare line feed, shown as a single CR LF. Its leading "\r" returns to the start of the line,
  // and "\x1b[K" erases what is left of the longer text there.
  EXPECT_EQ(r.output, lines(consoleBanner(path("v.avi")) + kSmallReport + "Is this correct (y/n) ") + echo("y") +
                          lines(asked) + echo("nothing.wav") +
                          lines("can't open audio file: No such file or directory\r\n" + asked) + echo(path("s.wav")) +
                          lines("samplerate:  11025\r\nchannels:  1\r\n") + "output file " + echo(path("out")) +
                          "enable dithering (y/n) " + echo("n") +
                          // Standard error is the terminal too: the summary replaces the progress line.
                          "\r3 frames (00:00), " + std::to_string(14 + 3 * (4 * 240 + 440)) + " bytes written to " +
                          path("out") + "\x1b[K\r\n");
}

TEST_F(ConversionTranscriptTest, FfmpegVideosReportTheirHeaders) {
  const struct {
    const char* file;
    const char* report;
  } cases[] = {
      {"ffmpeg_video.avi",
       "FPS:  25\r\nFrames:  4\r\nHorizontal Resolution:  320\r\nVertical Resolution:  24\r\n"
       "bit depth: 15/16\r\n"},
      {"ffmpeg_video_audio.avi",
       "FPS:  25\r\nFrames:  5\r\nHorizontal Resolution:  320\r\nVertical Resolution:  24\r\n"
       "bit depth: 15/16\r\n"},
  };
  for (const auto& c : cases) {
    // Answering no ends the run right after the report, so no sound or output file is needed.
    ProgramResult r = convert({fixture(c.file)}, "n\n");
    EXPECT_EQ(r.output, consoleBanner(fixture(c.file)) + c.report + "Is this correct (y/n) ");
  }
}

}  // namespace
