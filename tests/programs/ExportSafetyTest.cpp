// tessra export and sheet with what a bad day brings: a device, a FIFO or
// their own input named as the output, a signal at each stage, a file size
// limit. Nothing that stands under a name is destroyed, and a stop leaves
// whole files only, each run as a real process.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ConversionFixture.h"
#include "LiveRun.h"
#include "PngFile.h"
#include "ProgramRun.h"
#include "TessraHeaderBytes.h"
#include "Tools.h"

namespace {

constexpr int kHeight = 200;
constexpr int kSamples = 440;
constexpr size_t kRecordBytes = kHeight * 240 + kSamples;

// A mono Tessra file of `frames` records of noise, 320 by 200 at 440
// samples a frame: noise keeps an encoder busy, so a signal finds it at
// work. Without `noisyPicture`, the picture is black and only the sound
// noise.
std::vector<uint8_t> noiseTessra(int frames, bool noisyPicture = true) {
  std::vector<uint8_t> bytes = tessraHeaderBytes({kSamples, 325, 1, kHeight});
  uint32_t state = 12345;
  bytes.reserve(bytes.size() + kRecordBytes * frames);
  for (size_t i = 0; i < kRecordBytes * static_cast<size_t>(frames); ++i) {
    state = state * 1664525u + 1013904223u;
    const bool picture = i % kRecordBytes < kRecordBytes - kSamples;
    bytes.push_back(picture && !noisyPicture ? 0 : static_cast<uint8_t>(state >> 24));
  }
  return bytes;
}

// The names in `folder`, "." and ".." left out.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// The hidden names in `folder`: what a new file beside an output is called.
std::vector<std::string> hiddenIn(const std::string& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : namesIn(folder)) {
    if (name[0] == '.') hidden.push_back(name);
  }
  return hidden;
}

// Whether `pid` holds `path` open: once it does, its signal handlers are in
// place (both commands install them before they open their input).
bool holdsOpen(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : namesIn(fds)) {
    char target[4096];
    const ssize_t length = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
    if (length > 0 && std::string(target, static_cast<size_t>(length)) == path) return true;
  }
  return false;
}

mode_t kindOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

class ExportSafetyTest : public ConversionFixture {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("ffmpeg", "ffprobe", "sh");
    put("x.tes", noiseTessra(50));
  }

  // Runs a shell command line; its exit status and what it said.
  ProgramResult shell(const std::string& line) { return runProgram("/bin/sh", {"-c", line}, ""); }
  // Runs tessra `command` in the scratch folder under the shell's `ulimit`
  // (such as "-f 40"); what it said, standard error among it.
  ProgramResult underLimit(const std::string& limit, const std::string& command) {
    return shell("cd " + quoted(dir_.path()) + " && ulimit " + limit + " && exec " + tessra() + " " + command +
                 " 2>&1");
  }
  std::string tessra() const { return quoted(TESSRA_BINARY); }

  // Frames ffprobe decodes from `file`; -1 when it cannot read it.
  long framesIn(const std::string& file) const {
    const std::vector<uint8_t> out = commandOutput(
        "ffprobe -v error -count_frames -select_streams v -show_entries "
        "stream=nb_read_frames -of csv=p=0 " +
        quoted(file) + " 2>" + quoted(path("ffprobe.said")));
    const std::string text(out.begin(), out.end());
    return text.empty() || text[0] < '0' || text[0] > '9' ? -1 : std::atol(text.c_str());
  }
};

TEST_F(ExportSafetyTest, AFifoOrADeviceIsWrittenIntoAsItStandsOrRefused) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  // A null device of the test's own: writes into it vanish.
  MAKE_DEVICE_NODE(path("null"), 1, 3);
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* out;
    int status;
    const char* said;
    const char* magic;  // what a reader of the FIFO gets first
  } cases[] = {
      {"sheet into a FIFO", {"sheet", "x.tes", "fifo"}, "fifo", 0, "a sheet of 24 frames", "\x89PNG"},
      {"mkv into a FIFO",
       {"export", "x.tes", "fifo", "--format", "mkv", "--scale", "1"},
       "fifo",
       0,
       "50 frames exported",
       "\x1A\x45\xDF\xA3"},
      {"gif into a FIFO",
       {"export", "x.tes", "fifo", "--format", "gif", "--scale", "1"},
       "fifo",
       0,
       "50 frames exported",
       "GIF89a"},
      {"mp4 into a FIFO",
       {"export", "x.tes", "fifo", "--format", "mp4"},
       "fifo",
       1,
       "needs a file it can go back in; of the movies, mkv, webm and gif stream",
       ""},
      {"apng into a FIFO",
       {"export", "x.tes", "fifo", "--format", "apng"},
       "fifo",
       1,
       "needs a file it can go back in",
       ""},
      {"mp4 into a device",
       {"export", "x.tes", "null", "--format", "mp4"},
       "null",
       1,
       "needs a file it can go back in",
       ""},
      {"mkv into a device",
       {"export", "x.tes", "null", "--format", "mkv", "--scale", "1"},
       "null",
       0,
       "50 frames exported",
       ""},
      {"sheet into a device", {"sheet", "x.tes", "null"}, "null", 0, "a sheet of 24 frames", ""},
      {"a folder's frames into a device", {"export", "x.tes", "null"}, "null", 1, "Not a directory", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) {
      arguments.push_back(argument == "x.tes" || argument == c.out ? path(argument) : argument);
    }
    const mode_t kind = kindOf(path(c.out));
    // The reader is there before the program, and reads until it ends.
    const int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    RunningProgram program(TESSRA_BINARY, arguments, "", "", path("said"));
    std::vector<uint8_t> got;
    bool ended = false;
    ASSERT_TRUE(waitUntil(
        [&] {
          uint8_t buffer[65536];
          ssize_t n;
          while ((n = read(reader, buffer, sizeof buffer)) > 0) got.insert(got.end(), buffer, buffer + n);
          if (n == 0 && !ended) ended = !program.running();
          return n == 0 && ended;
        },
        60));
    close(reader);
    EXPECT_EQ(program.wait(10), c.status) << readText(path("said"));
    EXPECT_NE(readText(path("said")).find(c.said), std::string::npos) << readText(path("said"));
    // Nothing under the name was removed or replaced.
    EXPECT_EQ(kindOf(path(c.out)), kind);
    EXPECT_TRUE(hiddenIn(dir_.path()).empty());
    if (c.out == std::string("fifo")) {
      const std::string magic = c.magic;
      ASSERT_GE(got.size(), magic.size());
      EXPECT_EQ(std::string(got.begin(), got.begin() + static_cast<long>(magic.size())), magic);
      if (c.status == 0) {
        writeBytes(path("streamed"), got);
        if (magic == "\x89PNG") {
          EXPECT_EQ(readPng(path("streamed")).width, 6 * 328 + 8);
        } else {
          EXPECT_EQ(framesIn(path("streamed")), 50);
        }
      }
    }
  }
}

TEST_F(ExportSafetyTest, StandardOutputTakesWhatStreams) {
  const struct {
    const char* command;
    int status;
    const char* said;
    const char* magic;  // what standard output gets first
  } cases[] = {
      {"sheet x.tes -", 0, "a sheet of 24 frames written to standard output", "\x89PNG"},
      {"export x.tes - --format gif --scale 1", 0, "50 frames exported to standard output", "GIF89a"},
      {"export x.tes - --format mkv --scale 1", 0, "50 frames exported to standard output", "\x1A\x45\xDF\xA3"},
      {"export x.tes - --format mp4", 1, "standard output is a stream, and H.264 and AAC in MP4 needs a file", ""},
      {"export x.tes -", 0, "the sound of 50 frames written", "RIFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Through a pipe, which is what standard output is for a stream.
    const ProgramResult r = shell("cd " + quoted(dir_.path()) + " && { " + tessra() + " " + c.command +
                                  " 2>said; echo $? >status; } | cat >got");
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(std::atoi(readText(path("status")).c_str()), c.status);
    const std::string said = readText(path("said"));
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    const std::vector<uint8_t> got = readBytes(path("got"));
    const std::string magic = c.magic;
    ASSERT_GE(got.size(), magic.size());
    EXPECT_EQ(std::string(got.begin(), got.begin() + static_cast<long>(magic.size())), magic);
    if (c.status == 0 && magic != "RIFF" && magic != "\x89PNG") {
      EXPECT_EQ(framesIn(path("got")), 50);
    }
  }
  EXPECT_EQ(kindOf(path("-")), 0u) << "a file named - was made";
}

TEST_F(ExportSafetyTest, TheInputIsNeverTakenForTheOutput) {
  const std::vector<uint8_t> before = readBytes(path("x.tes"));
  ASSERT_EQ(link(path("x.tes").c_str(), path("hard.tes").c_str()), 0);
  ASSERT_EQ(symlink("x.tes", path("soft.tes").c_str()), 0);
  // Each way to name the input again, seen from the program's own folder.
  const char* spellings[] = {"x.tes", "./x.tes", "hard.tes", "soft.tes", "/proc/self/fd/0"};
  const char* commands[] = {"sheet x.tes", "export x.tes --format mp4 --scale 1", "export x.tes --format gif --scale 1",
                            "export x.tes --format mkv --scale 1", "export x.tes"};
  for (const char* spelling : spellings) {
    for (const char* command : commands) {
      const std::string line = std::string(command);
      const size_t cut = line.find(' ', line.find(' ') + 1);
      const std::string head = line.substr(0, cut), tail = cut == std::string::npos ? "" : line.substr(cut);
      const ProgramResult r =
          shell("cd " + quoted(dir_.path()) + " && " + tessra() + " " + head + " " + spelling + tail + " < x.tes");
      SCOPED_TRACE(head + " " + spelling + tail);
      EXPECT_EQ(r.exitStatus, 1) << r.output;
      EXPECT_NE(r.output.find("the output must not be one of the inputs"), std::string::npos) << r.output;
    }
  }
  // Standard output appending to the input.
  for (const char* command : {"sheet x.tes -", "export x.tes -", "export x.tes - --format gif"}) {
    const ProgramResult r = shell("cd " + quoted(dir_.path()) + " && " + tessra() + " " + command + " >> x.tes");
    EXPECT_EQ(r.exitStatus, 1) << command << "\n" << r.output;
    EXPECT_NE(r.output.find("the output must not be one of the inputs"), std::string::npos) << r.output;
  }
  EXPECT_EQ(readBytes(path("x.tes")), before);
  EXPECT_EQ(kindOf(path("soft.tes")), static_cast<mode_t>(S_IFLNK));
  EXPECT_TRUE(hiddenIn(dir_.path()).empty());
}

TEST_F(ExportSafetyTest, AFolderThatHoldsTheInputNeverGetsAFileOverIt) {
  const std::vector<uint8_t> before = readBytes(path("x.tes"));
  enum class Placed { kMoved, kHardLink, kSoftLink };
  const struct {
    const char* name;     // where the input stands in folder f
    Placed placed;        // the input itself, or a link in f to x.tes
    const char* input;    // the input as named, from the scratch folder
    const char* out;      // the export's folder
    const char* options;  // after FILE and OUT
    bool refused;
  } cases[] = {
      {"sound.wav", Placed::kMoved, "f/sound.wav", "f", "", true},
      {"sound.wav", Placed::kMoved, "./f/../f/sound.wav", "f/", "--frames 3-4", true},
      {"frame-000001.png", Placed::kMoved, "f/frame-000001.png", "f", "", true},
      {"frame-000050.png", Placed::kMoved, "f/frame-000050.png", "./f", "--scale 2", true},
      {"frame-000003.png", Placed::kMoved, "f/frame-000003.png", "f", "--frames 2-4", true},
      {"sheet.png", Placed::kMoved, "f/sheet.png", "f", "--sheet", true},
      {"sound.wav", Placed::kHardLink, "x.tes", "f", "", true},
      {"frame-000002.png", Placed::kSoftLink, "x.tes", "f", "", true},
      {"sheet.png", Placed::kSoftLink, "x.tes", "f", "--sheet", true},
      // Names the export does not write stand beside what it writes.
      {"frame-000001.png", Placed::kMoved, "f/frame-000001.png", "f", "--frames 2-3", false},
      {"frame-1.png", Placed::kMoved, "f/frame-1.png", "f", "--frames 1-2", false},
      {"sheet.png", Placed::kMoved, "f/sheet.png", "f", "--frames 1-2", false},
      {"sound.wav", Placed::kMoved, "f/sound.wav", "f", "--sheet", false},
  };
  for (const auto& c : cases) {
    const std::string command = std::string("export ") + c.input + " " + c.out + " " + c.options;
    SCOPED_TRACE(command + " (f/" + c.name + ")");
    const std::string folder = path("f"), inside = folder + "/" + c.name;
    ASSERT_EQ(std::system(("rm -rf " + quoted(folder)).c_str()), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string input = c.placed == Placed::kMoved ? inside : path("x.tes");
    put("x.tes", before);
    const int placed = c.placed == Placed::kMoved      ? rename(path("x.tes").c_str(), inside.c_str())
                       : c.placed == Placed::kHardLink ? link(path("x.tes").c_str(), inside.c_str())
                                                       : symlink("../x.tes", inside.c_str());
    ASSERT_EQ(placed, 0);
    const ProgramResult r = shell("cd " + quoted(dir_.path()) + " && " + tessra() + " " + command);
    EXPECT_EQ(readBytes(input), before);
    EXPECT_EQ(kindOf(inside), static_cast<mode_t>(c.placed == Placed::kSoftLink ? S_IFLNK : S_IFREG));
    if (c.refused) {
      EXPECT_EQ(r.exitStatus, 1) << r.output;
      EXPECT_NE(r.output.find(std::string(c.name) + ": the output must not be one of the inputs"), std::string::npos)
          << r.output;
      // Nothing was written beside it.
      EXPECT_EQ(namesIn(folder), std::vector<std::string>{c.name});
    } else {
      EXPECT_EQ(r.exitStatus, 0) << r.output;
      EXPECT_GT(namesIn(folder).size(), 1u);
    }
  }
}

TEST_F(ExportSafetyTest, ASignalStopsAfterAFrameAndLeavesWholeFilesOnly) {
  put("x.tes", noiseTessra(400));
  enum class Wait { kNewFile, kInputOpen, kSecondPicture };
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* out;
    Wait wait;
    int signal;
    bool second;    // a second signal follows the first at once
    bool keepsOld;  // whole or not at all: stopped, the old output stays
  } cases[] = {
      {"mp4 while encoding",
       {"export", "x.tes", "o.mp4", "--scale", "2"},
       "o.mp4",
       Wait::kNewFile,
       SIGINT,
       false,
       false},
      {"mkv while encoding",
       {"export", "x.tes", "o.mkv", "--scale", "2"},
       "o.mkv",
       Wait::kNewFile,
       SIGTERM,
       false,
       false},
      {"gif while its palette is made",
       {"export", "x.tes", "o.gif", "--scale", "1"},
       "o.gif",
       Wait::kInputOpen,
       SIGINT,
       false,
       false},
      {"mp4, two signals", {"export", "x.tes", "o.mp4", "--scale", "2"}, "o.mp4", Wait::kNewFile, SIGTERM, true, false},
      {"a folder of pictures",
       {"export", "x.tes", "d", "--scale", "4"},
       "d",
       Wait::kSecondPicture,
       SIGINT,
       false,
       false},
      {"a folder, two signals",
       {"export", "x.tes", "d", "--scale", "4"},
       "d",
       Wait::kSecondPicture,
       SIGINT,
       true,
       false},
      // 150 pictures of noise: seconds of PNG compression after the file is made.
      {"a sheet while its picture is written",
       {"sheet", "x.tes", "o.png", "--count", "150"},
       "o.png",
       Wait::kNewFile,
       SIGTERM,
       false,
       true},
      {"a sheet, two signals",
       {"sheet", "x.tes", "o.png", "--count", "150"},
       "o.png",
       Wait::kNewFile,
       SIGINT,
       true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = path(c.out);
    const bool folder = c.wait == Wait::kSecondPicture;
    if (folder) {
      ASSERT_EQ(system(("rm -rf " + quoted(out) + " && mkdir " + quoted(out)).c_str()), 0);
      writeBytes(out + "/sound.wav", {'o', 'l', 'd'});
    } else {
      writeBytes(out, {'o', 'l', 'd'});
    }
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(argument == "x.tes" ? path("x.tes") : argument);
    arguments[2] = out;
    RunningProgram program(TESSRA_BINARY, arguments, "", "", path("said"));
    const std::string folderOfOut = folder ? out : dir_.path();
    ASSERT_TRUE(waitUntil(
        [&] {
          switch (c.wait) {
            case Wait::kNewFile: return !hiddenIn(folderOfOut).empty();
            case Wait::kInputOpen: return holdsOpen(program.pid(), path("x.tes"));
            case Wait::kSecondPicture: return kindOf(out + "/frame-000002.png") != 0;
          }
          return false;
        },
        60))
        << readText(path("said"));
    kill(program.pid(), c.signal);
    if (c.second) kill(program.pid(), c.signal);
    const int status = program.wait(60);
    const std::string said = readText(path("said"));
    // No new file is left beside the output, finished or not.
    EXPECT_TRUE(hiddenIn(folderOfOut).empty()) << said;
    if (c.second) {
      // Two signals may arrive as one, which stops the export as one does.
      EXPECT_TRUE(status == 0 || status == 1 || status == 128 + c.signal) << status;
    } else {
      EXPECT_NE(said.find(std::string("stopped by SIG") + sigabbrev_np(c.signal)), std::string::npos) << said;
    }
    if (folder) {
      // Every picture whole; the sound's header declares what it holds, a
      // frame's sound for each picture.
      int pictures = 0;
      for (const std::string& name : namesIn(out)) {
        if (name.rfind("frame-", 0) != 0) continue;
        ++pictures;
        EXPECT_EQ(readPng(out + "/" + name).width, 1280) << name;
      }
      const std::vector<uint8_t> wav = readBytes(out + "/sound.wav");
      if (wav.size() > 3) {
        ASSERT_GE(wav.size(), 44u);
        const uint32_t declared = wav[40] | wav[41] << 8 | wav[42] << 16 | static_cast<uint32_t>(wav[43]) << 24;
        EXPECT_EQ(declared, wav.size() - 44);
        // A second signal may end it between a picture and its sound.
        const uint32_t frames = declared / kSamples;
        EXPECT_EQ(declared % kSamples, 0u);
        EXPECT_TRUE(frames == static_cast<uint32_t>(pictures) ||
                    (c.second && frames + 1 == static_cast<uint32_t>(pictures)))
            << frames << " frames of sound, " << pictures << " pictures";
      }
      EXPECT_LT(pictures, 400);
    } else {
      const std::vector<uint8_t> left = readBytes(out);
      // The old output, or a whole movie of fewer frames.
      if (c.keepsOld) {
        EXPECT_TRUE(left == std::vector<uint8_t>({'o', 'l', 'd'})) << said;
        EXPECT_TRUE(c.second || status == 1) << said;
      }
      if (left != std::vector<uint8_t>{'o', 'l', 'd'}) {
        const long frames = framesIn(out);
        EXPECT_GT(frames, 0) << said;
        EXPECT_LT(frames, 400) << said;
        EXPECT_EQ(status, 0) << said;
      } else if (!c.second) {
        EXPECT_NE(said.find("stays as it was"), std::string::npos) << said;
        EXPECT_EQ(status, 1) << said;
      }
    }
  }
}

TEST_F(ExportSafetyTest, AFileSizeLimitIsSaidAndTheOldOutputKept) {
  put("x.tes", noiseTessra(100));
  put("quiet.tes", noiseTessra(100, false));
  const struct {
    const char* name;
    const char* command;
    const char* out;
  } cases[] = {
      {"a movie", "export x.tes o.mkv --lossless --scale 1", "o.mkv"},
      {"a sheet", "sheet x.tes o.png", "o.png"},
      // 44 kB of sound beside pictures of black.
      {"the sound of a folder", "export quiet.tes d", "d/sound.wav"},
  };
  ASSERT_EQ(mkdir(path("d").c_str(), 0755), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(path(c.out), {'o', 'l', 'd'});
    // 40 kB: less than any of them, more than a picture of the folder.
    const ProgramResult r = underLimit("-f 40", c.command);
    EXPECT_EQ(r.exitStatus, 1) << r.output;
    EXPECT_NE(r.output.find("File too large"), std::string::npos) << r.output;
    EXPECT_EQ(readBytes(path(c.out)), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_TRUE(hiddenIn(dir_.path()).empty());
    EXPECT_TRUE(hiddenIn(path("d")).empty());
  }
}

// Memory that runs out is said as such, with status 1, in export as in
// convert: a picture that grows from 320 by 240 to 4K mid-stream, and an
// encoder, under an address space limit. The old output stays (export), or
// the whole records converted before it are kept and said (convert).
TEST_F(ExportSafetyTest, MemoryThatRunsOutIsSaidAsSuch) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  generate("-f lavfi -i testsrc2=s=320x240:r=25:d=2 -c:v libx264 -pix_fmt yuv420p -f mpegts", "small.ts");
  generate("-f lavfi -i testsrc2=s=3840x2160:r=25:d=2.4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f mpegts",
           "large.ts");
  const std::string list = "file '" + path("small.ts") + "'\nfile '" + path("large.ts") + "'\n";
  writeBytes(path("list.txt"), std::vector<uint8_t>(list.begin(), list.end()));
  ASSERT_EQ(shell("ffmpeg -v error -y -f concat -safe 0 -i " + quoted(path("list.txt")) + " -c copy " +
                  quoted(path("grow.ts")))
                .exitStatus,
            0);
  const struct {
    const char* name;
    const char* command;
    const char* out;
    bool keepsRecords;
  } cases[] = {
      {"convert, a picture that grows to 4K", "convert grow.ts o.tes --encoder greedy", "o.tes", true},
      {"export to mp4", "export x.tes o.mp4", "o.mp4", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(path(c.out), {'o', 'l', 'd'});
    // 450 MB: enough for the small pictures, not for 4K or x264's at 1280 by 800.
    const ProgramResult r = underLimit("-v 450000", c.command);
    EXPECT_EQ(r.exitStatus, 1) << r.output;
    EXPECT_NE(r.output.find("out of memory"), std::string::npos) << r.output;
    EXPECT_TRUE(hiddenIn(dir_.path()).empty());
    const std::vector<uint8_t> left = readBytes(path(c.out));
    if (c.keepsRecords) {
      // Whole records of the small pictures, fewer than the 110 of the whole.
      const size_t record = 216 * 240 + 882;
      ASSERT_GT(left.size(), 14u) << r.output;
      EXPECT_EQ((left.size() - 14) % record, 0u);
      const size_t records = (left.size() - 14) / record;
      EXPECT_GT(records, 0u);
      EXPECT_LT(records, 110u);
      EXPECT_NE(r.output.find("keeps the " + std::to_string(records) + " frames converted before it"),
                std::string::npos)
          << r.output;
    } else {
      EXPECT_EQ(left, (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
  }
}

// A FIFO that nobody reads: the wait for a reader ends on the first signal,
// and the FIFO stays.
TEST_F(ExportSafetyTest, ASignalEndsTheWaitForAReader) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"sheet", path("x.tes"), path("fifo")},
        std::vector<std::string>{"export", path("x.tes"), path("fifo"), "--format", "mkv"}}) {
    SCOPED_TRACE(arguments[0]);
    RunningProgram program(TESSRA_BINARY, arguments, "", "", path("said"));
    // Waiting: it looks for a reader again and again, in poll().
    ASSERT_TRUE(waitUntil([&] { return waitsInPoll(program.pid()); }, 60));
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(30), 1) << readText(path("said"));
    EXPECT_NE(readText(path("said")).find("stopped by SIGTERM while it waited for a reader"), std::string::npos)
        << readText(path("said"));
    EXPECT_EQ(kindOf(path("fifo")), static_cast<mode_t>(S_IFIFO));
  }
}

}  // namespace
