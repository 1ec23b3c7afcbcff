// Whole runs of the converter, checked byte for byte against output files
// assembled from hand-worked codes and the sound file's bytes.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "ConversionFixture.h"
#include "ExpectedOutput.h"
#include "SmallVideo.h"
#include "TessraHeaderBytes.h"

namespace {

using small_video::audioBlocks;

// Puts a small AVI and WAV file in the scratch folder, runs the converter with its answers
// supplied up front, and compares the exit status, the dialogue or the bytes written with values
// worked out beforehand. The output expected is a 14-byte header, then one record per frame: the
// picture's rows at 240 bytes each, followed by one block of sound per channel. Answers are taken
// in the order the questions come, so a refused name uses up one answer and the next one goes to
// the same question. Cases in a loop reuse the same file names, so a run may find the output of
// the run before it.
class ConversionOutputTest : public ConversionFixture {
 protected:
  // Answers for a straight run: yes, the sound, the output, dithering.
  ProgramResult convertSmall(const std::string& wav, bool dithering) {
    return convert({path("v.avi")}, "y\n" + path(wav) + "\n" + path("out.tes") + "\n" + (dithering ? "y" : "n") + "\n");
  }
};

// The mono case gives 11025 / 25 = 441 samples a frame, which becomes the even number 440; stereo
// gives 22050 / 25 = 882, already even. The periods are 3579545 divided by the sample rate and
// rounded down: 324 for 11025 Hz and 162 for 22050 Hz.
TEST_F(ConversionOutputTest, MonoAndStereoWithAndWithoutDithering) {
  const std::vector<uint8_t> mono = wavFile(11025, 1, small_video::samples(1000));
  const std::vector<uint8_t> stereo = wavFile(22050, 2, small_video::samples(3000));
  put("v.avi", small_video::avi(3, 3));
  put("mono.wav", mono);
  put("stereo.wav", stereo);
  const struct {
    const char* wav;
    // A reference to one of the vectors above, which therefore have to outlive the table.
    const std::vector<uint8_t>& wavBytes;
    int channels;
    int samplesPerFrame;
    // In order: samples per frame and channel, period, channels, rows.
    TessraHeaderFields headerFields;
    const char* report;
  } cases[] = {
      {"mono.wav",
       mono,
       1,
       440,
       {440, 324, 1, 4},
       "samplerate:  11025\r\nchannels:  1\r\n"},
      {"stereo.wav",
       stereo,
       2,
       882,
       {882, 162, 2, 4},
       "samplerate:  22050\r\nchannels:  2\r\n"},
  };
  for (const auto& c : cases) {
    for (bool dithering : {false, true}) {
      ProgramResult r = convertSmall(c.wav, dithering);
      EXPECT_EQ(r.exitStatus, 0);
      // The answers are not echoed, so each prompt is followed directly by whatever the program
      // prints next, with no line break where the answer was given.
      EXPECT_EQ(r.output, consoleBanner(path("v.avi")) +
                              "FPS:  25\r\nFrames:  3\r\nHorizontal Resolution:  320\r\n"
                              "Vertical Resolution:  4\r\nbit depth: 15/16\r\n"
                              "Is this correct (y/n) audio file (must be 8-bit uncompressed WAV)\r\n" +
                              c.report + "output file enable dithering (y/n) ");
      std::vector<uint8_t> expected = tessraHeaderBytes(c.headerFields);
      // The mono sound runs out in the third frame: its tail is silence.
      auto blocks = audioBlocks(c.wavBytes, 3, c.samplesPerFrame, c.channels);
      // A record is the picture and then the sound, one channel's whole block after the other
      // rather than interleaved. The blocks lie frame by frame in one list: in stereo, frame 1
      // takes blocks 2 and 3.
      for (int f = 0; f < 3; ++f) {
        append(expected, small_video::frameRows(dithering));
        for (int ch = 0; ch < c.channels; ++ch) append(expected, blocks[f * c.channels + ch]);
      }
      std::vector<uint8_t> written = readBytes(path("out.tes"));
      // The sizes are compared on their own because the check of the bytes below reports only that
      // they differ; a wrong length shows here as two numbers.
      EXPECT_EQ(written.size(), expected.size()) << c.wav << " dithering " << dithering;
      EXPECT_TRUE(written == expected) << c.wav << " dithering " << dithering;
    }
  }
}

// Whichever comes first ends the run: the frame count in the header or the end of the file. A
// count of zero sets no limit, so both of that case's chunks are converted.
TEST_F(ConversionOutputTest, FrameCountAndEndOfFileStopTheRun) {
  // Four rows of 240 bytes and 440 of sound make 1400 bytes, so three records and the header come
  // to 4214.
  const int64_t record = 4 * 240 + 440;
  const struct {
    const char* name;
    int frameChunks;
    uint32_t totalFrames;
    int64_t records;
  } cases[] = {
      {"count before the end", 5, 3, 3},
      {"end before the count", 2, 9, 2},
      {"count of zero, frame first", 2, 0, 2},
  };
  // Three records use at most 1320 of these samples, so the sound does not run out before the
  // frames do.
  put("s.wav", wavFile(11025, 1, small_video::samples(5000)));
  for (const auto& c : cases) {
    put("v.avi", small_video::avi(c.frameChunks, c.totalFrames));
    ProgramResult r = convertSmall("s.wav", false);
    EXPECT_EQ(r.exitStatus, 0) << c.name;
    EXPECT_EQ(static_cast<int64_t>(readBytes(path("out.tes")).size()), 14 + c.records * record) << c.name;
  }
}

TEST_F(ConversionOutputTest, OtherChunksAndListsAreWalkedOver) {
  AviParameters p;
  p.height = p.formatHeight = 4;
  // With no count given, only the end of the file can stop the walk, and a frame that was missed
  // shows as a missing record.
  p.totalFrames = 0;
  // A frame inside a list, after an odd-sized chunk and its pad byte: it is
  // found only when the list is stepped into and the pad byte passed over.
  RiffBuilder b = aviHeader(p);
  size_t list = b.begin("LIST");
  b.tag("rec ");
  // Thirteen bytes of data take up fourteen in the file. A reader that went on from the thirteenth
  // would look for the next chunk's tag one byte too early.
  b.chunk("JUNK", std::vector<uint8_t>(13, 0x7F));
  std::vector<uint8_t> frame;
  // The picture's rows are stored from the bottom up, so the loop runs from the last row to the
  // first; the converter has to turn them round again.
  for (int y = small_video::kHeight - 1; y >= 0; --y) append(frame, solidRow(small_video::kRows[y]));
  b.chunk("00dc", frame);
  b.end(list);
  put("v.avi", b.bytes());
  const std::vector<uint8_t> wav = wavFile(11025, 1, small_video::samples(5000));
  put("s.wav", wav);
  EXPECT_EQ(convertSmall("s.wav", false).exitStatus, 0);
  std::vector<uint8_t> expected = tessraHeaderBytes({440, 324, 1, 4});
  append(expected, small_video::frameRows(false));
  append(expected, audioBlocks(wav, 1, 440, 1)[0]);
  EXPECT_TRUE(readBytes(path("out.tes")) == expected);
}

TEST_F(ConversionOutputTest, FrameChunksAreReadWithinTheirOwnSize) {
  // Frame A, the chunk under test, frame B (all white), with no frame count:
  // the chunk's record and B's show whether the walk kept its place.
  std::vector<uint8_t> frameA;
  // A has to differ both from black and from B: a repeat of it can then be told from an empty
  // picture, and the record after it from a second repeat.
  for (int y = small_video::kHeight - 1; y >= 0; --y) append(frameA, solidRow(small_video::kRows[y]));
  std::vector<uint8_t> frameB;
  for (int y = 0; y < small_video::kHeight; ++y) append(frameB, solidRow(small_video::kWhite));
  const std::vector<uint8_t> rowsA = small_video::frameRows(false);
  std::vector<uint8_t> rowsB;
  for (int y = 0; y < small_video::kHeight; ++y) append(rowsB, referencePlanes(codeRow({}, {15})));
  // The expected picture for a payload of two rows. Rows are stored bottom first, so the ones
  // present fill the lower half, and the upper half is black rather than left over from the frame
  // before.
  std::vector<uint8_t> twoBottomRowsOfA;  // rows 2 and 1 of A, as the upright picture has them
  for (int y = 0; y < 2; ++y) append(twoBottomRowsOfA, referencePlanes(codeRow({}, {0})));
  // The grey row: codes 0, 52, 36 and 20 for the first pixels, then 52 for the rest. In
  // hold-and-modify coding the upper two of the six bits pick the colour component to change and
  // the lower four give its value. 52 is 11 0100, green to 4; 36 is 10 0100, red to 4; 20 is 01
  // 0100, blue to 4. Grey is thus reached one component at a time.
  append(twoBottomRowsOfA, referencePlanes(codeRow({0, 52, 36, 20}, {52})));
  append(twoBottomRowsOfA, referencePlanes(codeRow({}, {0})));

  // Writes the size field apart from the payload, so that the two can disagree, and adds no pad
  // byte of its own. A caller that gives an odd size has to put the pad byte in the payload.
  auto chunk = [](uint32_t size, std::vector<uint8_t> payload) {
    RiffBuilder b;
    b.tag("00dc").u32(size).raw(payload.data(), payload.size());
    return b.bytes();
  };
  // The 100 extra bytes make the chunk 2660 long. They have to be passed over: read as a chunk
  // header they would lose the walk its place, and frame B with it.
  std::vector<uint8_t> longer = frameA;
  longer.resize(frameA.size() + 100, 0xFF);  // white words past the rows
  std::vector<uint8_t> odd = frameA;
  odd.push_back(0xFF);
  odd.push_back(0xFF);  // the odd byte and the pad byte
  // The size 0x80000000 is negative as a signed 32-bit number. Taken as unsigned it would skip 2
  // GB, past the end of the file, and B's record would be missing. The size 1280 is two rows of
  // 640 bytes; 2560 is the whole picture.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> rows;
  } cases[] = {
      {"empty repeats the picture", chunk(0, {}), rowsA},
      {"negative size counts as empty", chunk(0x80000000u, {}), rowsA},
      {"short payload, black above", chunk(1280, std::vector<uint8_t>(frameA.begin(), frameA.begin() + 1280)),
       twoBottomRowsOfA},
      {"exact", chunk(2560, frameA), rowsA},
      {"longer, the rest skipped", chunk(2660, longer), rowsA},
      {"odd, with its pad byte", chunk(2561, odd), rowsA},
  };
  const std::vector<uint8_t> wav = wavFile(11025, 1, small_video::samples(5000));
  put("s.wav", wav);
  // Three blocks for every case: the chunk under test yields a record, with its own share of the
  // sound, even when it is empty.
  const auto sound = audioBlocks(wav, 3, 440, 1);
  for (const auto& c : cases) {
    AviParameters p;
    p.totalFrames = 0;
    p.height = p.formatHeight = small_video::kHeight;
    RiffBuilder b = aviHeader(p);
    b.chunk("00dc", frameA);
    b.raw(c.bytes.data(), c.bytes.size());
    b.chunk("00dc", frameB);
    put("v.avi", b.bytes());
    EXPECT_EQ(convertSmall("s.wav", false).exitStatus, 0) << c.name;
    std::vector<uint8_t> expected = tessraHeaderBytes({440, 324, 1, 4});
    // The pictures of the three records in file order; only the middle one changes from case to
    // case.
    const std::vector<uint8_t>* records[] = {&rowsA, &c.rows, &rowsB};
    for (int f = 0; f < 3; ++f) {
      append(expected, *records[f]);
      append(expected, sound[f]);
    }
    EXPECT_TRUE(readBytes(path("out.tes")) == expected) << c.name;
  }
}

TEST_F(ConversionOutputTest, AnEmptyFirstFrameIsBlack) {
  AviParameters p;
  p.totalFrames = 2;
  p.height = p.formatHeight = small_video::kHeight;
  RiffBuilder b = aviHeader(p);
  // An empty chunk still counts as a frame. With no picture before it there is nothing to repeat,
  // unlike an empty chunk later in the file.
  b.chunk("00db", {});
  b.chunk("00dc", std::vector<uint8_t>(4 * 640, 0xFF));
  put("v.avi", b.bytes());
  put("s.wav", wavFile(11025, 1, {}));
  EXPECT_EQ(convertSmall("s.wav", false).exitStatus, 0);
  std::vector<uint8_t> written = readBytes(path("out.tes"));
  // Has to stop the test on failure, since the ranges below reach 1414 bytes into the vector and
  // beyond.
  ASSERT_EQ(written.size(), 14u + 2 * (4 * 240 + 440));
  // Before the first picture the frame store holds code 0, black, and the
  // sound past the file's end is silence.
  EXPECT_TRUE(
      std::all_of(written.begin() + 14, written.begin() + 14 + 4 * 240 + 440, [](uint8_t v) { return v == 0; }));
  // The sound is silent throughout, so a byte other than zero here can only come from the white
  // picture of the second frame.
  EXPECT_FALSE(std::all_of(written.begin() + 14 + 4 * 240 + 440, written.end(), [](uint8_t v) { return v == 0; }));
}

// The chunk claims 2561 bytes but the file ends after 1280 of them. What was read still makes a
// whole record, and although the header counts two frames no second record follows.
TEST_F(ConversionOutputTest, ATruncatedLastFrameIsWrittenWithBlackRows) {
  AviParameters p;
  p.height = p.formatHeight = 4;
  p.totalFrames = 2;
  RiffBuilder b = aviHeader(p);
  std::vector<uint8_t> bottomRows;
  append(bottomRows, solidRow(small_video::kBlack));
  append(bottomRows, solidRow(small_video::kGrey));
  // A frame whose two top rows are missing from the file, its size left odd.
  b.tag("00dc").u32(2561).raw(bottomRows.data(), bottomRows.size());
  put("v.avi", b.bytes());
  put("s.wav", wavFile(11025, 1, {}));
  EXPECT_EQ(convertSmall("s.wav", false).exitStatus, 0);

  std::vector<uint8_t> expected = tessraHeaderBytes({440, 324, 1, 4});
  // From the top: two rows for which the file has no data, then the grey row, then the black one
  // that was stored first.
  append(expected, referencePlanes(codeRow({}, {0})));
  append(expected, referencePlanes(codeRow({}, {0})));
  append(expected, referencePlanes(codeRow({0, 52, 36, 20}, {52})));
  append(expected, referencePlanes(codeRow({}, {0})));
  append(expected, std::vector<uint8_t>(440, 0));  // past the sound's end: silence
  EXPECT_TRUE(readBytes(path("out.tes")) == expected);
}

// Each refused name brings its own message and the same question again, until a usable file is
// named. The conversion then goes on as if that had been the first answer.
TEST_F(ConversionOutputTest, BadSoundNamesAreAskedAgain) {
  put("v.avi", small_video::avi(1, 1));
  put("text.wav", {'n', 'o', 't', ' ', 'r', 'i', 'f', 'f'});
  // Wrong in two ways, 16 bits and a rate above 32767 Hz. One message covers both by listing what
  // was found.
  put("loud.wav", wavFile(44100, 2, small_video::samples(100), 16));
  ASSERT_EQ(mkdir(path("folder.wav").c_str(), 0755), 0);
  put("s.wav", wavFile(8000, 1, small_video::samples(100)));
  // The sound answers in order: a missing file, one that is not RIFF, an empty line, 16-bit sound,
  // a folder, and the good file. The empty line is answered with the same message as the missing
  // file.
  ProgramResult r =
      convert({path("v.avi")}, "y\n" + path("absent.wav") + "\n" + path("text.wav") + "\n\n" + path("loud.wav") + "\n" +
                                   path("folder.wav") + "\n" + path("s.wav") + "\n" + path("out.tes") + "\nn\n");
  const std::string asked = "audio file (must be 8-bit uncompressed WAV)\r\n";
  const std::string absent = "can't open audio file: No such file or directory\r\n";
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, consoleBanner(path("v.avi")) +
                          "FPS:  25\r\nFrames:  1\r\nHorizontal Resolution:  320\r\n"
                          "Vertical Resolution:  4\r\nbit depth: 15/16\r\nIs this correct (y/n) " +
                          asked + absent + asked + "specified audio file doesn't have a RIFF header!\r\n" + asked +
                          absent + asked +
                          "specified audio file is not 8-bit PCM mono or stereo at 110 to 32767 Hz "
                          "(found: format 1, 16 bits, 2 channels, 44100 Hz)!\r\n" +
                          asked + "can't open audio file: Is a directory\r\n" + asked +
                          "samplerate:  8000\r\nchannels:  1\r\noutput file enable dithering (y/n) ");
  // 8000 / 25 = 320 samples per frame, a period of 447.
  std::vector<uint8_t> written = readBytes(path("out.tes"));
  ASSERT_EQ(written.size(), 14u + 960 + 320);
  // Bytes 4 to 7 of the header hold the samples per frame and the period, each as 16 bits with the
  // high byte first: 0x0140 is 320, and 0x01BF is 447, from 3579545 / 8000 rounded down.
  EXPECT_EQ(std::vector<uint8_t>(written.begin() + 4, written.begin() + 8),
            (std::vector<uint8_t>{0x01, 0x40, 0x01, 0xBF}));
}

// Once the answers have run out, a refused sound file ends the run with status 1 instead of asking
// for ever. The tail compared ends with the refusal, so a question repeated after it would fail
// the test.
TEST_F(ConversionOutputTest, PipedAnswersEndingAtTheSoundQuestionEndTheRun) {
  put("v.avi", small_video::avi(1, 1));
  put("loud.wav", wavFile(48000, 1, {}, 16));
  const std::string asked = "Is this correct (y/n) audio file (must be 8-bit uncompressed WAV)\r\n";
  const struct {
    std::string answers;
    std::string tail;
  } cases[] = {
      {"y\nnothing.wav\n", asked + "can't open audio file: No such file or directory\r\n"},
      {"y\n" + path("loud.wav") + "\n", asked +
                                            "specified audio file is not 8-bit PCM mono or stereo at 110 to 32767 Hz "
                                            "(found: format 1, 16 bits, 1 channels, 48000 Hz)!\r\n"},
  };
  for (const auto& c : cases) {
    ProgramResult r = convert({path("v.avi")}, c.answers);
    EXPECT_EQ(r.exitStatus, 1) << c.answers;
    // Were the output shorter than the tail, the subtraction below would wrap round and substr
    // would throw.
    ASSERT_GE(r.output.size(), c.tail.size());
    EXPECT_EQ(r.output.substr(r.output.size() - c.tail.size()), c.tail);
  }
}

// The old file is 100000 bytes and the new one 1414. Writing over the start without cutting off
// the rest would leave the old length.
TEST_F(ConversionOutputTest, AnExistingLongerOutputIsReplaced) {
  put("v.avi", small_video::avi(1, 1));
  put("s.wav", wavFile(11025, 1, small_video::samples(1000)));
  put("out.tes", std::vector<uint8_t>(100000, 0xEE));
  EXPECT_EQ(convertSmall("s.wav", false).exitStatus, 0);
  EXPECT_EQ(readBytes(path("out.tes")).size(), 14u + 960 + 440);
}

// An input is recognised by the file it is, not by how its name is spelled: as given, by a
// roundabout path, or through a second hard link.
TEST_F(ConversionOutputTest, AnOutputNamingAnInputIsAskedAgainAndTheInputKept) {
  put("v.avi", small_video::avi(1, 1));
  put("s.wav", wavFile(11025, 1, small_video::samples(1000)));
  ASSERT_EQ(link(path("s.wav").c_str(), path("hard.wav").c_str()), 0);
  const std::vector<uint8_t> avi = readBytes(path("v.avi"));
  const std::vector<uint8_t> wav = readBytes(path("s.wav"));
  // The second name leaves the scratch folder and comes back into it, as /a/b/./../b/v.avi does
  // for /a/b/v.avi.
  const std::string sameNames[] = {path("v.avi"),
                                   dir_.path() + "/./../" + dir_.path().substr(dir_.path().rfind('/') + 1) + "/v.avi",
                                   path("s.wav"), path("hard.wav")};
  const std::string refused = "output file the output file must not be one of the input files!\r\n";
  for (const std::string& name : sameNames) {
    ProgramResult r = convert({path("v.avi")}, "y\n" + path("s.wav") + "\n" + name + "\n" + path("out.tes") + "\nn\n");
    EXPECT_EQ(r.exitStatus, 0) << name;
    const std::string tail = refused + "output file enable dithering (y/n) ";
    EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail) << name;
    EXPECT_EQ(readBytes(path("out.tes")).size(), 14u + 960 + 440) << name;
    // Both inputs are read back because the refusal has to come before the output is opened for
    // writing; opening it first could already have emptied the input.
    EXPECT_TRUE(readBytes(path("v.avi")) == avi);
    EXPECT_TRUE(readBytes(path("s.wav")) == wav);

    // Answers that run out there end the run without a conversion.
    ProgramResult ended = convert({path("v.avi")}, "y\n" + path("s.wav") + "\n" + name + "\n");
    EXPECT_EQ(ended.exitStatus, 1) << name;
    EXPECT_EQ(ended.output.substr(ended.output.size() - refused.size()), refused) << name;
    EXPECT_TRUE(readBytes(path("v.avi")) == avi);
    EXPECT_TRUE(readBytes(path("s.wav")) == wav);
  }
}

// Each name fails for a different reason, and the message gives that reason before the question is
// put again. The first run has a good name to follow and converts; the second has no more answers
// and ends with status 1.
TEST_F(ConversionOutputTest, AnOutputThatCannotBeCreatedIsReportedAndAskedAgain) {
  put("v.avi", small_video::avi(1, 1));
  put("s.wav", wavFile(11025, 1, small_video::samples(1000)));
  const struct {
    std::string name;
    std::string said;
  } cases[] = {
      {path("no/such/dir"), "can't create output file: No such file or directory"},
      {path("out.tsr/"), "can't create output file: Is a directory"},
      {path("v.avi/out.tsr"), "can't create output file: Not a directory (in the folder " + path("v.avi") + ")"},
      // Standard output carries the dialogue.
      {"-", "the output file can't be standard output, which carries this dialogue!"},
  };
  for (const auto& c : cases) {
    const std::string refused = "output file " + c.said + "\r\n";
    ProgramResult again =
        convert({path("v.avi")}, "y\n" + path("s.wav") + "\n" + c.name + "\n" + path("out.tes") + "\nn\n");
    EXPECT_EQ(again.exitStatus, 0) << c.name;
    const std::string tail = refused + "output file enable dithering (y/n) ";
    ASSERT_GE(again.output.size(), tail.size()) << c.name;
    EXPECT_EQ(again.output.substr(again.output.size() - tail.size()), tail) << c.name;
    EXPECT_EQ(readBytes(path("out.tes")).size(), 14u + 960 + 440) << c.name;

    ProgramResult ended = convert({path("v.avi")}, "y\n" + path("s.wav") + "\n" + c.name + "\n");
    EXPECT_EQ(ended.exitStatus, 1) << c.name;
    ASSERT_GE(ended.output.size(), refused.size()) << c.name;
    EXPECT_EQ(ended.output.substr(ended.output.size() - refused.size()), refused) << c.name;
  }
  // The name with the slash at its end was refused, and must not have left a plain file of that
  // name without the slash.
  struct stat info;
  EXPECT_NE(stat(path("out.tsr").c_str(), &info), 0);
}

// At 4000 microseconds a frame, 110 / 250 = 0.44 samples, rounded down to none. The header then
// says 0 samples and each record is only the 960 bytes of its rows, though the sound file has
// samples to give.
TEST_F(ConversionOutputTest, TooFewSamplesPerFrameGiveRecordsWithoutSound) {
  // 110 Hz at 250 frames per second: less than one sample per frame.
  AviParameters p;
  p.microsecondsPerFrame = 4000;
  p.totalFrames = 2;
  p.height = p.formatHeight = small_video::kHeight;
  RiffBuilder b = aviHeader(p);
  std::vector<uint8_t> frame;
  for (int y = small_video::kHeight - 1; y >= 0; --y) append(frame, solidRow(small_video::kRows[y]));
  b.chunk("00dc", frame).chunk("00dc", frame);
  put("v.avi", b.bytes());
  put("s.wav", wavFile(110, 1, small_video::samples(1000)));
  EXPECT_EQ(convertSmall("s.wav", false).exitStatus, 0);
  // 3579545 / 110 = 32541, 0x7F1D.
  std::vector<uint8_t> expected = tessraHeaderBytes({0, 32541, 1, 4});
  append(expected, small_video::frameRows(false));
  append(expected, small_video::frameRows(false));
  EXPECT_TRUE(readBytes(path("out.tes")) == expected);
}

TEST_F(ConversionOutputTest, FfmpegTopDownVideoComesOutUpright) {
  // The same frames stored bottom row first, as the converter's own builder
  // writes them, must give the same file.
  const std::vector<uint8_t> raw = readBytes(fixture("ffmpeg_video.rgb555"));
  // The row arithmetic below relies on this size: four frames of 24 rows, 640 bytes a row.
  ASSERT_EQ(raw.size(), 4u * 24 * 640);
  AviParameters p;
  p.totalFrames = 4;
  p.height = p.formatHeight = 24;
  RiffBuilder b = aviHeader(p);
  for (int f = 0; f < 4; ++f) {
    std::vector<uint8_t> frame;
    // The raw file has the top row first, so copying from row 23 down to row 0 stores the bottom
    // one first. Frame 1's top row starts at (1 * 24 + 0) * 640 = 15360.
    for (int y = 23; y >= 0; --y) {
      auto row = raw.begin() + (f * 24 + y) * 640;
      frame.insert(frame.end(), row, row + 640);
    }
    b.chunk("00dc", frame);
  }
  put("bottom-up.avi", b.bytes());

  const std::string answers = "y\n" + fixture("sox_stereo.wav") + "\n";
  ProgramResult topDown = convert({fixture("ffmpeg_video.avi")}, answers + path("a.tes") + "\ny\n");
  ProgramResult bottomUp = convert({path("bottom-up.avi")}, answers + path("b.tes") + "\ny\n");
  EXPECT_EQ(topDown.exitStatus, 0);
  EXPECT_EQ(bottomUp.exitStatus, 0);
  std::vector<uint8_t> a = readBytes(path("a.tes"));
  // 22050 Hz stereo at 25 frames per second: 882 samples per channel.
  EXPECT_EQ(a.size(), 14u + 4 * (24 * 240 + 2 * 882));
  // Equality alone would also hold if both files came out upside down; the check of the first row
  // after it settles which way is up.
  EXPECT_TRUE(a == readBytes(path("b.tes")));
  // The white band lies at the top: the first planar row of each frame is
  // the all-white code 15 in planes 0 to 3.
  EXPECT_TRUE(std::vector<uint8_t>(a.begin() + 14, a.begin() + 14 + 240) == referencePlanes(codeRow({}, {15})));
}

TEST_F(ConversionOutputTest, FfmpegVideoWithItsOwnSoundStreamAndFfmpegWav) {
  ProgramResult r =
      convert({fixture("ffmpeg_video_audio.avi")}, "y\n" + fixture("ffmpeg_mono.wav") + "\n" + path("o.tes") + "\nn\n");
  EXPECT_EQ(r.exitStatus, 0);
  std::vector<uint8_t> written = readBytes(path("o.tes"));
  // Five frames; the audio stream's chunks are skipped, never counted.
  ASSERT_EQ(written.size(), 14u + 5 * (24 * 240 + 440));
  const std::vector<uint8_t> wav = readBytes(fixture("ffmpeg_mono.wav"));
  auto blocks = audioBlocks(wav, 5, 440, 1);
  for (int f = 0; f < 5; ++f) {
    // Skips the header, the records before this one and this record's own rows. A record is 24 *
    // 240 + 440 = 6200 bytes, so frame 1's sound starts at 14 + 6200 + 5760 = 11974.
    auto block = written.begin() + 14 + f * (24 * 240 + 440) + 24 * 240;
    EXPECT_TRUE(std::vector<uint8_t>(block, block + 440) == blocks[f]) << "frame " << f;
  }
}

TEST_F(ConversionOutputTest, TwoHundredFiftyFramesMakeTheExpectedLength) {
  // 200 rows at 25 frames per second with 11025 Hz mono: 48440-byte records.
  AviParameters p;
  p.totalFrames = 250;
  RiffBuilder b = aviHeader(p);
  std::vector<uint8_t> frame(200 * 640, 0x55);
  for (int f = 0; f < 250; ++f) b.chunk("00db", frame);
  put("v.avi", b.bytes());
  b.bytes().clear();
  // The samples run out in the third frame, after 440, 440 and 120 of them. The later records keep
  // their full length all the same.
  put("s.wav", wavFile(11025, 1, small_video::samples(1000)));
  EXPECT_EQ(convertSmall("s.wav", true).exitStatus, 0);
  struct stat info;
  ASSERT_EQ(stat(path("out.tes").c_str(), &info), 0);
  // 14 + 250 * 48440, where a record is 200 * 240 bytes of picture and 440 of sound.
  EXPECT_EQ(info.st_size, 12110014);
}

}  // namespace
