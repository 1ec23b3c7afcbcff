// What both programs promise whatever their inputs: an old output kept until
// a run has something to put in its place, whole records on a full disk, a
// stop within moments on a stalled pipe, no crash or runaway on hostile or
// odd files, and one line that says what went wrong.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "BigFrames.h"
#include "ConversionFixture.h"
#include "LiveRun.h"
#include "RiffBuilder.h"
#include "ScriptedFifoReader.h"
#include "SmallVideo.h"
#include "TessraFile.h"
#include "TessraHeaderBytes.h"
#include "Tools.h"

namespace {

constexpr size_t kHeaderBytes = 14;

class PipelineTest : public ConversionFixture {
 protected:
  void SetUp() override { REQUIRE_TOOLS("ffmpeg"); }
  void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
  ProgramResult tessra(const std::vector<std::string>& arguments) { return runProgram(TESSRA_BINARY, arguments, ""); }
  ProgramResult shell(const std::string& command) { return runProgram("/bin/sh", {"-c", command}, ""); }
  std::string quoted(const std::string& name) {
    std::string text(1, '\'');
    text.append(path(name)).push_back('\'');
    return text;
  }

  // A test picture with a tone, `seconds` long, at 25 frames a second.
  void makeVideo(const std::string& name, double seconds, const std::string& extra = "") {
    generate("-f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i sine=f=440:r=22050 -t " + std::to_string(seconds) +
                 " -c:v libx264 -pix_fmt yuv420p -shortest " + extra,
             name);
  }
};

TEST_F(PipelineTest, AnOldOutputStaysUntilARunHasFramesToPutInItsPlace) {
  makeVideo("in.mp4", 1);
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  const struct {
    const char* what;
    std::vector<std::string> options;
  } cases[] = {
      {"a start past the end", {"--start", "30"}},
      {"a duration under a frame", {"--duration", "0"}},
  };
  for (const auto& c : cases) {
    put("out.tes", old);
    std::vector<std::string> arguments = {"convert", path("in.mp4"), path("out.tes")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult r = tessra(arguments);
    EXPECT_EQ(r.exitStatus, 1) << c.what << "\n" << r.output;
    EXPECT_EQ(readBytes(path("out.tes")), old) << c.what;
  }
  // No new file is left beside it either.
  const ProgramResult listing = shell("ls -A " + quoted(""));
  EXPECT_EQ(listing.output, "in.mp4\nout.tes\n");

  // A run that converts replaces it, and keeps its permissions.
  chmod(path("out.tes").c_str(), 0640);
  ASSERT_EQ(tessra({"convert", path("in.mp4"), path("out.tes")}).exitStatus, 0);
  struct stat info;
  ASSERT_EQ(stat(path("out.tes").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_GT(info.st_size, 14);
}

TEST_F(PipelineTest, AFileSizeLimitKeepsEveryWholeRecordThatFits) {
  // 1000 blocks of 512 bytes fit the header and 9 records of 55 KB, the
  // first flush being larger: both programs keep all that fit.
  makeVideo("in.mp4", 4);
  put("v.avi", small_video::avi(60, 60));
  put("s.wav", wavFile(11025, 1, small_video::samples(60 * 441)));
  ASSERT_EQ(tessra({"convert", path("in.mp4"), path("whole.tes")}).exitStatus, 0);
  const struct {
    const char* program;
    std::string command;
    std::string output;
    size_t limitBytes;
  } cases[] = {
      {"tessra",
       "ulimit -f 1000; exec '" + std::string(TESSRA_BINARY) + "' convert " + quoted("in.mp4") + " " + quoted("t.tes"),
       "t.tes", 1000 * 512},
      {"avi2tessra",
       "ulimit -f 8; printf 'y\\n%s\\n%s\\nn\\n' " + quoted("s.wav") + " " + quoted("a.tes") + " | exec '" +
           AVI2TESSRA_BINARY + "' " + quoted("v.avi"),
       "a.tes", 8 * 512},
  };
  for (const auto& c : cases) {
    const ProgramResult r = shell(c.command);
    // Reported, not killed by SIGXFSZ.
    EXPECT_EQ(r.exitStatus, 1) << c.program << "\n" << r.output;
    EXPECT_NE(r.output.find("File too large"), std::string::npos) << c.program << "\n" << r.output;
    const TessraFile written = TessraFile::load(path(c.output));
    ASSERT_GT(written.bytes.size(), kHeaderBytes) << c.program;
    const size_t record = written.recordLength();
    EXPECT_TRUE(written.endsOnARecord()) << c.program << " " << written.bytes.size();
    // Every record that fit is there.
    EXPECT_GT(written.bytes.size() + record, c.limitBytes) << c.program;
  }
}

// A full disk or a size limit that leaves no room for a whole frame record
// (no room at all, or for the header only) must not cost the user the output
// they had: it stays as it was, and no new file is left beside it.
TEST_F(PipelineTest, AWriteFailureBeforeTheFirstRecordKeepsTheOldOutput) {
  makeVideo("in.mp4", 1);
  put("v.avi", big_frames::video(10));  // records of 48 KB
  put("s.wav", wavFile(11025, 1, small_video::samples(10 * 441)));
  ASSERT_EQ(tessra({"convert", path("in.mp4"), path("old.tes")}).exitStatus, 0);
  const std::vector<uint8_t> old = readBytes(path("old.tes"));
  ASSERT_EQ(old.size(), kHeaderBytes + 25 * (216 * 240 + 882));
  const std::string small = path("small");
  ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
  const std::string output = small + "/old.tes";
  auto command = [&](const std::string& program, const std::string& limit) {
    if (program == "tessra") {
      return limit + "exec '" + TESSRA_BINARY + "' convert " + quoted("in.mp4") + " '" + output + "'";
    }
    return limit + "printf 'y\\n%s\\n%s\\nn\\n' " + quoted("s.wav") + " '" + output + "' | exec '" + AVI2TESSRA_BINARY +
           "' " + quoted("v.avi");
  };
  // Room on the disk past the old output, when a small one can be mounted.
  const struct {
    const char* what;
    const char* limit;  // a shell command before the run
    int64_t freeBytes;  // on a disk of its own; -1 for none
    const char* said;
  } cases[] = {
      {"a size limit that takes the header alone", "ulimit -f 1; ", -1, "File too large"},
      {"a full disk", "", 0, "No space left on device"},
      {"a disk with room for the header alone", "", 8192, "No space left on device"},
  };
  const int64_t oldPages = (static_cast<int64_t>(old.size()) + 4095) / 4096;
  for (const auto& c : cases) {
    bool mounted = false;
    if (c.freeBytes >= 0) {
      const std::string size = "size=" + std::to_string(oldPages * 4096 + c.freeBytes);
      mounted = mount("tmpfs", small.c_str(), "tmpfs", 0, size.c_str()) == 0;
      if (!mounted) continue;  // the machine allows no mounting: the size limit stands for it
    }
    put("small/old.tes", old);
    for (const std::string program : {"tessra", "avi2tessra"}) {
      const ProgramResult r = shell(command(program, c.limit));
      EXPECT_EQ(r.exitStatus, 1) << program << ", " << c.what << "\n" << r.output;
      EXPECT_NE(r.output.find(c.said), std::string::npos) << program << ", " << c.what << "\n" << r.output;
      EXPECT_TRUE(readBytes(output) == old) << program << ", " << c.what << ": " << readBytes(output).size() << "\n"
                                            << r.output;
      EXPECT_EQ(shell("ls -A '" + small + "'").output, "old.tes\n") << program << ", " << c.what;
    }
    if (mounted) umount(small.c_str());
  }
}

// Headers that lie: a height the output cannot hold is refused; a frame
// chunk whose size disagrees with the frame is read as a whole frame where
// the next chunk follows one, and said; a file cut short says so. The file
// as ffmpeg wrote it converts as before, with nothing said.
TEST_F(PipelineTest, Avi2tessraSaysWhatIsWrongWithAnAviThatLies) {
  generate("-f lavfi -i testsrc2=s=320x200:r=25:d=1 -pix_fmt rgb555le -c:v rawvideo -fflags +bitexact", "v.avi");
  put("s.wav", wavFile(11025, 1, small_video::samples(25 * 441)));
  const std::vector<uint8_t> whole = readBytes(path("v.avi"));
  auto at = [&](const char* text, size_t from = 0) {
    const std::string all(whole.begin(), whole.end());
    return all.find(text, from);
  };
  const size_t firstFrame = at("00dc", at("movi"));
  const size_t avih = at("avih");
  ASSERT_NE(firstFrame, std::string::npos);
  ASSERT_NE(avih, std::string::npos);
  auto withU32 = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = whole;
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> avi;
    int status;
    int64_t records;   // -1: no output; 0: as many as the frames it says it read
    const char* said;  // nothing when empty
  } cases[] = {
      {"as written", whole, 0, 25, ""},
      {"a height of 65535", withU32(avih + 8 + 36, 65535), 1, -1, "vertical resolutions below 1 are not supported!"},
      {"a first frame of 10 bytes", withU32(firstFrame + 4, 10), 0, 25, "read as a whole frame"},
      {"a first frame of 0xFFFFFFF0 bytes", withU32(firstFrame + 4, 0xFFFFFFF0u), 0, 25, "read as a whole frame"},
      {"cut to a third", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 3), 0, 0,
       "the input ends early, after 9 of the 25 frames it declares"},
  };
  for (const auto& c : cases) {
    put("in.avi", c.avi);
    std::remove(path("o.tes").c_str());
    const ProgramResult r = convert({path("in.avi")}, "y\n" + path("s.wav") + "\n" + path("o.tes") + "\nn\n");
    EXPECT_EQ(r.exitStatus, c.status) << c.what << "\n" << r.output;
    if (*c.said == 0) {
      EXPECT_EQ(r.output.find("enable dithering (y/n) ") + 23, r.output.size()) << c.what << "\n" << r.output;
    } else {
      EXPECT_NE(r.output.find(c.said), std::string::npos) << c.what << "\n" << r.output;
    }
    if (c.records < 0) {
      struct stat info;
      EXPECT_NE(stat(path("o.tes").c_str(), &info), 0) << c.what;
      continue;
    }
    const TessraFile written = TessraFile::load(path("o.tes"));
    EXPECT_TRUE(written.endsOnARecord()) << c.what;
    EXPECT_EQ(static_cast<int64_t>(written.records()), c.records > 0 ? c.records : 9) << c.what;
  }
}

// Memory running out, wherever it runs out (the loader, a decoder's
// threads, a filter graph, the program's own buffers), ends with status 1
// and words that say so, never a crash; no new file is left beside the
// output, and the old output stays as it was, unless frames were converted
// before it ran out: then the output holds them, whole, as it says.
TEST_F(PipelineTest, RunningOutOfMemoryIsSaidAndLeavesNothingBehind) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here allows";
#endif
  generate("-f lavfi -i testsrc2=s=1280x720:r=25:d=2 -f lavfi -i sine=r=44100:d=2 -c:v libx264 -pix_fmt yuv420p",
           "big.mp4");
  put("old.tes", {'o', 'l', 'd'});
  for (int kilobytes = 200000; kilobytes <= 420000; kilobytes += 5000) {
    const ProgramResult r = shell("ulimit -v " + std::to_string(kilobytes) + "; exec '" + TESSRA_BINARY + "' convert " +
                                  quoted("big.mp4") + " " + quoted("old.tes") + " 2>&1");
    const std::string at = std::to_string(kilobytes) + " KB\n" + r.output;
    if (r.exitStatus == 127) {
      // Too little for the program's libraries to load at all.
      EXPECT_NE(r.output.find("error while loading shared libraries"), std::string::npos) << at;
      continue;
    }
    if (r.exitStatus == 0) {
      EXPECT_GT(readBytes(path("old.tes")).size(), 14u) << at;
      break;  // enough from here on
    }
    ASSERT_EQ(r.exitStatus, 1) << at;
    EXPECT_TRUE(r.output.find("out of memory") != std::string::npos ||
                r.output.find("none of its pictures could be decoded") != std::string::npos)
        << at;
    const size_t kept = r.output.find(" keeps the ");
    if (kept == std::string::npos) {
      EXPECT_TRUE(readBytes(path("old.tes")) == std::vector<uint8_t>({'o', 'l', 'd'})) << at;
    } else {
      const TessraFile written = TessraFile::load(path("old.tes"));
      EXPECT_TRUE(written.endsOnARecord()) << at;
      EXPECT_EQ(std::to_string(written.records()) + " frames converted",
                r.output.substr(kept + 11, r.output.find(" before it", kept) - kept - 11))
          << at;
      put("old.tes", {'o', 'l', 'd'});
    }
    EXPECT_EQ(shell("ls -A " + quoted("")).output, "big.mp4\nold.tes\n") << at;
  }
}

// Messages that name exactly what is wrong, in words a terminal shows as
// they are and a JSON parser reads.
TEST_F(PipelineTest, MessagesNameWhatIsWrongAndAreSafeToShow) {
  makeVideo("in.mp4", 1);
  const std::string escape = "x\x1b[2Jy.tes";  // an escape sequence that clears the screen
  const std::string latin1 = "caf\xe9.tes";    // not UTF-8
  put(latin1, readBytes(path("in.mp4")));
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string said;
    std::string neverSaid;
  } cases[] = {
      {"an input that looks like an option", {"convert", "-x.mp4", "o.tessra"}, "unknown option -x.mp4", ""},
      {"an output that looks like an option",
       {"convert", "./-x.mp4", "-y.tessra"},
       "unknown option -y.tessra",
       "unknown option ./-x.mp4"},
      {"standard input twice",
       {"convert", "-", path("o.tes"), "--audio", "-"},
       "standard input can be read once only",
       ""},
      {"a control character in a name", {"info", path(escape)}, "x\\x1b[2Jy.tes", "\x1b"},
      {"a name that is not UTF-8", {"info", "--json", path(latin1)}, "caf\\udce9.tes", "\xe9"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = tessra(c.arguments);
    EXPECT_NE(r.output.find(c.said), std::string::npos) << c.what << "\n" << r.output;
    if (!c.neverSaid.empty()) {
      EXPECT_EQ(r.output.find(c.neverSaid), std::string::npos) << c.what << "\n" << r.output;
    }
  }

  // A writable output in a folder that is not: the folder is named. Root
  // writes anywhere, so the run is made as another user.
  if (geteuid() == 0 && shell("command -v setpriv").exitStatus != 0) GTEST_SKIP() << "no setpriv to drop root";
  ASSERT_EQ(chmod(path("").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path("locked").c_str(), 0755), 0);
  put("locked/out.tes", {'o', 'l', 'd'});
  ASSERT_EQ(chmod(path("locked/out.tes").c_str(), 0666), 0);
  ASSERT_EQ(chmod(path("in.mp4").c_str(), 0644), 0);
  ASSERT_EQ(chmod(path("locked").c_str(), 0555), 0);
  const std::string asSomeoneElse = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const ProgramResult r =
      shell(asSomeoneElse + "'" + TESSRA_BINARY + "' convert " + quoted("in.mp4") + " " + quoted("locked/out.tes"));
  EXPECT_EQ(r.exitStatus, 1) << r.output;
  EXPECT_NE(r.output.find("tessra: " + path("locked") + ": Permission denied"), std::string::npos) << r.output;
  EXPECT_TRUE(readBytes(path("locked/out.tes")) == std::vector<uint8_t>({'o', 'l', 'd'}));
  chmod(path("locked").c_str(), 0755);
}

TEST_F(PipelineTest, OutputDashIsStandardOutputWithTheSameBytes) {
  makeVideo("in.mp4", 1);
  ASSERT_EQ(tessra({"convert", path("in.mp4"), path("file.tes")}).exitStatus, 0);
  const ProgramResult r =
      shell("exec '" + std::string(TESSRA_BINARY) + "' convert " + quoted("in.mp4") + " - > " + quoted("piped.tes"));
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_TRUE(readBytes(path("piped.tes")) == readBytes(path("file.tes")));
  struct stat info;
  EXPECT_NE(stat(path("-").c_str(), &info), 0) << "a file named - was made";
}

// Hostile and odd inputs: each ends in time, with the status and the words
// given, and never with a crash.
TEST_F(PipelineTest, OddInputsEndCleanlyWithTheirReason) {
  // Sound that turns from stereo to mono mid-stream.
  generate("-f lavfi -i sine=f=440:r=22050 -ac 2 -t 1", "stereo.mp3");
  generate("-f lavfi -i sine=f=660:r=22050 -ac 1 -t 1", "mono.mp3");
  run("cat " + quoted("stereo.mp3") + " " + quoted("mono.mp3") + " > " + quoted("both.mp3"));
  makeVideo("in.mp4", 2);
  // Sound 10^6 seconds after the picture.
  generate(
      "-f lavfi -i testsrc2=s=320x240:r=25:d=1 -itsoffset 1000000 -f lavfi -i sine=r=22050:d=1 -map 0 -map 1 "
      "-c:v libx264 -pix_fmt yuv420p",
      "far.mkv");
  // Sound stamped 9e12 s on: too far for a time in nanoseconds.
  generate("-f lavfi -i sine=r=22050:d=1 -output_ts_offset 9000000000000 -c:a pcm_s16le -f nut", "farther.nut");
  generate("-f lavfi -i testsrc2=s=320x240:r=25:d=1 -i " + quoted("farther.nut") +
               " -map 0 -map 1 -c:v libx264 -pix_fmt yuv420p -c:a copy -copyts -f nut",
           "farthest.nut");
  // Pixels 1 wide for 32767 tall.
  generate("-f lavfi -i testsrc2=s=320x240:r=25:d=1 -vf setsar=1/32767 -c:v libx264 -pix_fmt yuv420p", "thin.mp4");
  // Sound no resampler takes.
  put("many.wav", wavFile(8000, 255, std::vector<uint8_t>(255 * 800, 128)));
  put("huge.wav", wavFile(2147483647u, 1, std::vector<uint8_t>(8000, 200)));
  put("fast.wav", wavFile(1u << 30, 1, std::vector<uint8_t>(8000, 200)));
  put("fastest.wav", wavFile(768000, 1, small_video::samples(768000 / 2)));
  // A subtitle index that would open the file beside it (a FIFO that would
  // hang anyone who opened it).
  const std::string index =
      "# VobSub index file, v7 (do not modify this line!)\nsize: 720x576\n"
      "id: en, index: 0\ntimestamp: 00:00:00:000, filepos: 000000000\n";
  put("subs.idx", std::vector<uint8_t>(index.begin(), index.end()));
  put("subs.mp4", std::vector<uint8_t>(index.begin(), index.end()));
  ASSERT_EQ(mkfifo(path("subs.sub").c_str(), 0644), 0);
  // An mkv cut in its data.
  makeVideo("long.mkv", 4);
  std::vector<uint8_t> cut = readBytes(path("long.mkv"));
  cut.resize(cut.size() / 2);
  put("cut.mkv", cut);

  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string said;  // on standard error
  } cases[] = {
      {"channels change", {path("in.mp4"), path("o.tes"), "--audio", path("both.mp3")}, 0, ""},
      {"far sound", {path("far.mkv"), path("o.tes")}, 0, ""},
      {"a stamp past counting", {path("farthest.nut"), path("o.tes")}, 0, ""},
      {"thin pixels cropped", {path("thin.mp4"), path("o.tes"), "--fit", "crop"}, 0, ""},
      {"255 channels", {path("in.mp4"), path("o.tes"), "--audio", path("many.wav")}, 1, "cannot be converted"},
      {"a rate of 2^31-1",
       {path("in.mp4"), path("o.tes"), "--audio", path("huge.wav")},
       1,
       path("huge.wav") + ": its sound's rate of 2147483647 Hz is more than the 768000 Hz any sound card plays"},
      {"a rate of 2^30", {path("in.mp4"), path("o.tes"), "--audio", path("fast.wav")}, 1, "768000 Hz any sound card"},
      {"a rate of 768 kHz", {path("in.mp4"), path("o.tes"), "--audio", path("fastest.wav")}, 0, ""},
      {"vobsub", {path("subs.idx"), path("o.tes")}, 1, "(vobsub), which is not read"},
      {"vobsub by another name", {path("subs.mp4"), path("o.tes")}, 1, "(vobsub), which is not read"},
      {"vobsub as the sound",
       {path("in.mp4"), path("o.tes"), "--audio", path("subs.idx")},
       1,
       path("subs.idx") + ": is a list of other files (vobsub)"},
      {"no sample per frame",
       {path("in.mp4"), path("o.tes"), "--exact-rate", "off", "--rate", "110", "--fps", "250"},
       1,
       "cannot be timed"},
      {"a fractional rate", {path("in.mp4"), path("o.tes"), "--fps", "2.5"}, 1, "--fps takes a whole number"},
      {"cut short", {path("cut.mkv"), path("o.tes")}, 0, "ends early"},
      {"no such sound",
       {path("in.mp4"), path("o.tes"), "--audio", path("absent.wav")},
       1,
       path("absent.wav") + ": No such file or directory"},
      {"a missing value", {path("in.mp4"), path("o.tes"), "--fps"}, 1, "--fps takes a value"},
      {"after --", {"--", path("in.mp4"), path("o.tes")}, 0, ""},
      {"an odd height", {path("in.mp4"), path("o.tes"), "--height", "101"}, 0, "height 101 made even: 100 rows"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"convert"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramResult r = tessra(arguments);
    EXPECT_EQ(r.exitStatus, c.status) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << c.what << "\n" << r.output;
    // The libraries' own messages never reach the user.
    EXPECT_EQ(r.output.find(" @ 0x"), std::string::npos) << c.what << "\n" << r.output;
  }
}

TEST_F(PipelineTest, TessraFilesThatAreNotRegularOrNotUsableAreRefusedByEveryCommand) {
  ASSERT_EQ(mkfifo(path("fifo.tes").c_str(), 0644), 0);
  // A header info calls unusable: an audio period of 0.
  std::vector<uint8_t> bad = tessraHeaderBytes({440, 0, 1, 4});
  bad.resize(bad.size() + 4 * 240 + 440, 0);
  put("period0.tes", bad);
  for (const std::string command : {"info", "export", "play"}) {
    for (const std::string& file : std::vector<std::string>{path("fifo.tes"), path("period0.tes")}) {
      std::vector<std::string> arguments = {command, file};
      if (command == "export") arguments.push_back(path("out"));
      const ProgramResult r = tessra(arguments);
      EXPECT_EQ(r.exitStatus, 1) << command << " " << file << "\n" << r.output;
    }
  }
}

// Polls `ready` every 10 ms until it holds or `seconds` pass.
template <typename Ready>
bool waitUntil(double seconds, Ready ready) {
  for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
    if (ready()) return true;
    usleep(10000);
  }
  return ready();
}

// Bytes written to a pipe that its reader has not taken yet.
int unreadBytes(int writer) {
  int unread = -1;
  return ioctl(writer, FIONREAD, &unread) == 0 ? unread : -1;
}

// A conversion whose input stalls in a pipe stops at once on a signal, with
// whole records and a word on standard error (avi2tessra's own stalls are in
// StopTest, on a terminal).
TEST_F(PipelineTest, ASignalStopsAStalledInputAtOnceWithWholeRecords) {
  makeVideo("in.mkv", 4);
  const std::vector<uint8_t> video = readBytes(path("in.mkv"));
  ASSERT_EQ(mkfifo(path("in.pipe").c_str(), 0644), 0);
  RunningProgram running(TESSRA_BINARY, {"convert", path("in.pipe"), path("out.tes")}, "", "", path("said"));
  const int writer = open(path("in.pipe").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  // Half of the input, then nothing more, the pipe held open.
  fcntl(writer, F_SETPIPE_SZ, 1 << 20);
  const size_t half = video.size() / 2;
  ASSERT_EQ(write(writer, video.data(), half), static_cast<ssize_t>(half));
  // Converting: the input taken, and records flushed to the new file beside
  // the output.
  ASSERT_TRUE(waitUntil(20, [&] { return unreadBytes(writer) == 0; }));
  ASSERT_TRUE(waitUntil(
      20, [&] { return shell("find " + quoted("") + " -name '.out.tes.*' -size +1k | grep -q .").exitStatus == 0; }));
  ASSERT_EQ(kill(running.pid(), SIGTERM), 0);
  EXPECT_EQ(running.wait(2), 0);
  close(writer);
  const std::string text = readText(path("said"));
  EXPECT_NE(text.find("stopped by SIGTERM after"), std::string::npos) << text;
  const TessraFile written = TessraFile::load(path("out.tes"));
  ASSERT_GT(written.bytes.size(), kHeaderBytes);
  EXPECT_TRUE(written.endsOnARecord());
}

// A reader of the output pipe that takes some bytes in reads of the sizes
// given, then stops reading until told to drain it: tessra's whole records,
// never a cut one, whatever a stop leaves in the pipe. Reads that end inside
// a record leave the pipe's pages partly taken.
struct StalledReader {
  const char* what;
  bool toStandardOutput;  // "-" as the output, standard output the FIFO
  std::vector<int64_t> reads;
};

class StalledOutputPipeTest : public PipelineTest, public ::testing::WithParamInterface<StalledReader> {};

TEST_P(StalledOutputPipeTest, GetsOnlyWholeRecordsFromTessra) {
  const StalledReader& c = GetParam();
  makeVideo("in.mp4", 8);
  ASSERT_EQ(mkfifo(path("out.fifo").c_str(), 0644), 0);
  constexpr int64_t kRecord = 216 * 240 + 882;  // 22050 Hz mono at 25 frames a second
  ScriptedFifoReader reader(path("out.fifo"), c.reads);
  std::unique_ptr<RunningProgram> running;
  if (c.toStandardOutput) {
    running = std::make_unique<RunningProgram>(
        "/bin/sh",
        std::vector<std::string>{"-c", "exec \"$0\" convert \"$1\" - > \"$2\" 2> \"$3\"", TESSRA_BINARY, path("in.mp4"),
                                 path("out.fifo"), path("said")},
        "", "", path("shell"));
  } else {
    running = std::make_unique<RunningProgram>(TESSRA_BINARY,
                                               std::vector<std::string>{"convert", path("in.mp4"), path("out.fifo")},
                                               "", "", path("said"));
  }
  // The pipe as full as the converter makes it.
  ASSERT_TRUE(waitUntil(30, [&] { return reader.received() == reader.scripted() && reader.unread() >= 10 * kRecord; }))
      << c.what;
  // A reader that took nothing: the converter then waits with a record
  // ready that the pipe has no room for, which the stop drops.
  if (c.reads.empty()) {
    ASSERT_TRUE(waitUntil(30, [&] { return waitsInPoll(running->pid()); })) << c.what;
  }
  ASSERT_EQ(kill(running->pid(), SIGTERM), 0);
  EXPECT_EQ(running->wait(5), 0) << c.what << "\n" << readText(path("said"));
  reader.drainToTheEnd();
  const int64_t received = reader.received();
  EXPECT_EQ((received - 14) % kRecord, 0) << c.what << ": " << received;
  // The pipe as full as the wait above asked, and those read before it.
  EXPECT_GE((received - 14) / kRecord, reader.scripted() > 0 ? 12 : 10) << c.what << ": " << received;
  const std::string said = readText(path("said"));
  EXPECT_NE(said.find("the output holds whole records"), std::string::npos) << c.what << "\n" << said;
  // The frames said are the records the reader got.
  const size_t after = said.find(" after ");
  ASSERT_NE(after, std::string::npos) << said;
  EXPECT_EQ(std::atoll(said.c_str() + after + 7), (received - 14) / kRecord) << c.what << "\n" << said;
}

INSTANTIATE_TEST_SUITE_P(Readers, StalledOutputPipeTest,
                         ::testing::Values(StalledReader{"named, whole records", false, {14 + 2 * (216 * 240 + 882)}},
                                           StalledReader{"named, cut reads", false, {30000, 30000, 7}},
                                           StalledReader{"standard output, cut reads", true, {30000, 30000, 7}},
                                           StalledReader{"named, nothing read before the stop", false, {}}),
                         [](const ::testing::TestParamInfo<StalledReader>& param) {
                           return std::string(param.param.toStandardOutput ? "StandardOutput" : "Named") +
                                  std::to_string(param.index);
                         });

TEST_F(PipelineTest, ExportSaysWhyAPictureCouldNotBeWrittenAndLeavesNoneCut) {
  makeVideo("in.mp4", 2);
  ASSERT_EQ(tessra({"convert", path("in.mp4"), path("o.tes")}).exitStatus, 0);
  // A small file system where the machine allows mounting one; otherwise a
  // file size limit, which fails writes the same way.
  const std::string small = path("small");
  mkdir(small.c_str(), 0755);
  const bool mounted = mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") == 0;
  const ProgramResult r = mounted ? tessra({"export", path("o.tes"), small + "/frames"})
                                  : shell("ulimit -f 256; exec '" + std::string(TESSRA_BINARY) + "' export " +
                                          quoted("o.tes") + " " + quoted("small/frames"));
  const ProgramResult listing = shell("find " + quoted("small/frames") + " -name '*.png' -size -1k");
  if (mounted) umount(small.c_str());
  EXPECT_EQ(r.exitStatus, 1) << r.output;
  EXPECT_NE(r.output.find(mounted ? "No space left on device" : "File too large"), std::string::npos) << r.output;
  // No picture cut short (an empty one included) is left.
  EXPECT_EQ(listing.output, "") << listing.output;
}

TEST_F(PipelineTest, ExportToDashWritesTheSoundAloneToStandardOutput) {
  makeVideo("in.mp4", 2);
  ASSERT_EQ(tessra({"convert", path("in.mp4"), path("o.tes")}).exitStatus, 0);
  ASSERT_EQ(tessra({"export", path("o.tes"), path("frames")}).exitStatus, 0);
  const ProgramResult r =
      shell("exec '" + std::string(TESSRA_BINARY) + "' export " + quoted("o.tes") + " - > " + quoted("piped.wav"));
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_TRUE(readBytes(path("piped.wav")) == readBytes(path("frames/sound.wav")));
  struct stat info;
  EXPECT_NE(stat(path("-").c_str(), &info), 0) << "a folder named - was made";
}

TEST_F(PipelineTest, ExportRefusesSoundPastWhatAWavFileHolds) {
  // Stereo, 32766 samples a frame, one row: 65600 records carry more than
  // 4 GiB of sound. The file is sparse, so it takes no room on the disk.
  put("big.tes", tessraHeaderBytes({32766, 109, 2, 1}));
  constexpr off_t kRecord = 240 + 2 * 32766;
  ASSERT_EQ(truncate(path("big.tes").c_str(), 14 + 65600 * kRecord), 0);
  const ProgramResult whole = tessra({"export", path("big.tes"), path("all")});
  EXPECT_EQ(whole.exitStatus, 1) << whole.output;
  EXPECT_NE(whole.output.find("more than a WAV file holds"), std::string::npos) << whole.output;
  // A part of it fits.
  const ProgramResult part = tessra({"export", path("big.tes"), path("part"), "--frames", "1-3"});
  EXPECT_EQ(part.exitStatus, 0) << part.output;
  EXPECT_EQ(readBytes(path("part/sound.wav")).size(), 44u + 3 * 2 * 32766);
}

}  // namespace
