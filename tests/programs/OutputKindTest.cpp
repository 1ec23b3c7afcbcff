// Every command that writes a file, aimed at each kind of thing a name can
// stand for: a regular file is replaced only when whole, keeping its mode
// and owner; a FIFO or a character device is written into as it stands;
// anything else is refused, and nothing under the name is removed or
// replaced. Each run is the real program; the nodes, FIFOs, sockets and links
// are made in the test's own folder.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ConversionFixture.h"
#include "LiveRun.h"
#include "Tools.h"

namespace {

// A command that writes one output, run on it.
struct Command {
  const char* name;
  // What the output starts with when whole; for an mp4, from its fifth byte.
  std::string magic;
  size_t magicAt = 0;
  // Whether it writes into a FIFO or a device (an mp4 must seek).
  bool streams = true;
};

void PrintTo(const Command& command, std::ostream* out) { *out << command.name; }

const Command kCommands[] = {
    {"avi2tessra", "TESS"},
    {"convert", "TESS"},
    {"exportMkv", "\x1A\x45\xDF\xA3"},
    {"exportMp4", "ftyp", 4, false},
    {"sheet", "\x89PNG"},
};

// The kinds of thing an output's name can stand for.
enum class Kind { kRegular, kFifo, kCharDevice, kBlockDevice, kSocket, kLink, kDanglingLink, kFolder };

const struct KindCase {
  Kind kind;
  const char* name;
} kKinds[] = {
    {Kind::kRegular, "a regular file"},
    {Kind::kFifo, "a FIFO"},
    {Kind::kCharDevice, "a character device"},
    {Kind::kBlockDevice, "a block device"},
    {Kind::kSocket, "a socket"},
    {Kind::kLink, "a link to a regular file"},
    {Kind::kDanglingLink, "a link that leads nowhere"},
    {Kind::kFolder, "a folder"},
};

constexpr uid_t kOwner = 4242;
constexpr gid_t kGroup = 4343;
constexpr mode_t kMode = 0640;

mode_t typeOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// A block device number no driver of this machine answers to, so that even
// a program that opened the node could not reach a disk: a major among
// those kept for local use that /proc/devices does not list.
dev_t unansweredBlockDevice() {
  std::ifstream devices("/proc/devices");
  std::set<int> taken;
  std::string line;
  bool block = false;
  while (std::getline(devices, line)) {
    if (line.rfind("Block devices:", 0) == 0) block = true;
    int major = 0;
    if (block && std::istringstream(line) >> major) taken.insert(major);
  }
  for (int major = 240; major <= 254; ++major) {
    if (!taken.count(major)) return makedev(static_cast<unsigned>(major), 0);
  }
  return 0;
}

class OutputKindTest : public ConversionFixture, public ::testing::WithParamInterface<Command> {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("ffmpeg");
    // The Tessra file export and sheet read.
    const ProgramResult made = convert({fixture("ffmpeg_video_audio.avi")},
                                       "y\n" + fixture("ffmpeg_mono.wav") + "\n" + path("in.tes") + "\nn\n");
    ASSERT_EQ(made.exitStatus, 0) << made.output;
  }

  // Makes `out` into `kind`; false when this machine or user cannot.
  bool make(Kind kind, const std::string& out) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    switch (kind) {
      case Kind::kRegular:
        writeBytes(out, old);
        return ownAndMode(out);
      case Kind::kFifo: return mkfifo(out.c_str(), 0644) == 0;
      case Kind::kCharDevice: return mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
      case Kind::kBlockDevice: {
        const dev_t device = unansweredBlockDevice();
        return device != 0 && mknod(out.c_str(), S_IFBLK | 0600, device) == 0;
      }
      case Kind::kSocket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (out.size() >= sizeof address.sun_path) return false;
        std::strcpy(address.sun_path, out.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) close(fd);
        return bound;
      }
      case Kind::kLink:
        writeBytes(out + ".target", old);
        return ownAndMode(out + ".target") && symlink((out + ".target").c_str(), out.c_str()) == 0;
      case Kind::kDanglingLink: return symlink((out + ".missing").c_str(), out.c_str()) == 0;
      case Kind::kFolder: return mkdir(out.c_str(), 0755) == 0;
    }
    return false;
  }

  // Gives `file` the mode, and as root the owner, that replacing it keeps.
  bool ownAndMode(const std::string& file) {
    if (chmod(file.c_str(), kMode) != 0) return false;
    return geteuid() != 0 || chown(file.c_str(), kOwner, kGroup) == 0;
  }

  // Runs the command on `out`, which it is expected to refuse or not; its
  // exit status, what it said in `said`, and what a reader of the FIFO
  // `fifo` (when not empty) got in `got`.
  int run(const Command& command, const std::string& out, bool refused, const std::string& fifo, std::string& said,
          std::vector<uint8_t>& got) {
    const std::string in = path("in.tes");
    const std::string name = command.name;
    std::vector<std::string> arguments;
    std::string binary = TESSRA_BINARY;
    std::string stdinPath;
    if (name == "avi2tessra") {
      binary = AVI2TESSRA_BINARY;
      arguments = {fixture("ffmpeg_video_audio.avi")};
      // Refused, the output is asked for again, and the answers run out.
      stdinPath = path("answers");
      std::ofstream(stdinPath) << "y\n" << fixture("ffmpeg_mono.wav") << "\n" << out << (refused ? "\n" : "\nn\n");
    } else if (name == "convert") {
      arguments = {"convert", fixture("ffmpeg_video_audio.avi"), out, "--encoder", "greedy"};
    } else if (name == "exportMkv") {
      arguments = {"export", in, out, "--format", "mkv", "--scale", "1"};
    } else if (name == "exportMp4") {
      arguments = {"export", in, out, "--format", "mp4", "--scale", "1"};
    } else {
      arguments = {"sheet", in, out};
    }
    // The reader is there before the program, and reads until it ends.
    const int reader = fifo.empty() ? -1 : open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    RunningProgram running(binary, arguments, "", stdinPath, path("said"));
    bool ended = false;
    const bool done = waitUntil(
        [&] {
          ssize_t n = 0;
          uint8_t buffer[65536];
          while (reader >= 0 && (n = read(reader, buffer, sizeof buffer)) > 0) got.insert(got.end(), buffer, buffer + n);
          if (n <= 0 && !ended) ended = !running.running();
          return ended;
        },
        90);
    if (reader >= 0) close(reader);
    const int status = running.wait(done ? 10 : 0);
    said = readText(path("said"));
    return status;
  }
};

TEST_P(OutputKindTest, EachKindOfOutputIsReplacedWrittenIntoOrRefused) {
  const Command& command = GetParam();
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.name);
    const std::string folder = path(std::string("k") + std::to_string(static_cast<int>(k.kind)));
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string out = folder + "/out";
    if (!make(k.kind, out)) {
      if (k.kind == Kind::kSocket) FAIL() << "no socket at " << out << ": " << std::strerror(errno);
      // Device nodes and owners need root.
      if (allTestsMustRun()) FAIL() << "cannot make " << k.name << ": " << std::strerror(errno);
      continue;
    }
    const mode_t type = typeOf(out);
    const bool device = k.kind == Kind::kFifo || k.kind == Kind::kCharDevice;
    const bool refused = k.kind == Kind::kBlockDevice || k.kind == Kind::kSocket || k.kind == Kind::kFolder;
    std::string said;
    std::vector<uint8_t> got;
    const int status = run(command, out, refused || (device && !command.streams), k.kind == Kind::kFifo ? out : "",
                           said, got);

    // Nothing under the name was removed or replaced but a regular file.
    EXPECT_TRUE(hiddenIn(folder).empty()) << said;
    if (k.kind == Kind::kDanglingLink) {
      EXPECT_EQ(typeOf(out), S_IFREG);
    } else {
      EXPECT_EQ(typeOf(out), type);
    }
    if (refused || (device && !command.streams)) {
      EXPECT_NE(status, 0) << said;
      const char* words = k.kind == Kind::kFolder ? "Is a directory"
                          : refused               ? "is not a regular file, a FIFO or a character device"
                                                  : "needs a file it can go back in";
      EXPECT_NE(said.find(words), std::string::npos) << said;
      continue;
    }
    ASSERT_EQ(status, 0) << said;
    if (device) {
      if (k.kind == Kind::kFifo) {
        ASSERT_GE(got.size(), command.magicAt + command.magic.size());
        EXPECT_EQ(std::string(got.begin() + static_cast<long>(command.magicAt),
                              got.begin() + static_cast<long>(command.magicAt + command.magic.size())),
                  command.magic);
      }
      continue;
    }
    // The file the name leads to holds the whole new output.
    const std::string file = k.kind == Kind::kLink ? out + ".target" : out;
    const std::string bytes = readText(file);
    ASSERT_GE(bytes.size(), command.magicAt + command.magic.size());
    EXPECT_EQ(bytes.substr(command.magicAt, command.magic.size()), command.magic);
    if (k.kind == Kind::kRegular || k.kind == Kind::kLink) {
      struct stat info;
      ASSERT_EQ(stat(file.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, kMode);
      if (geteuid() == 0) {
        EXPECT_EQ(info.st_uid, kOwner);
        EXPECT_EQ(info.st_gid, kGroup);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, OutputKindTest, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& command) { return std::string(command.param.name); });

// A movie that must go back in its file is refused at a FIFO at once, before
// the FIFO is opened: opening one without a reader would wait for a reader
// only to refuse it then.
TEST(MovieAtAFifoTest, AMovieThatMustSeekIsRefusedWithoutWaitingForAReader) {
  REQUIRE_TOOLS("ffmpeg");
  ScratchDir dir;
  const ProgramResult made = runProgram(AVI2TESSRA_BINARY, {std::string(AVI2TESSRA_FIXTURES) + "/ffmpeg_video.avi"},
                                        "y\n" + std::string(AVI2TESSRA_FIXTURES) + "/ffmpeg_mono.wav\n" +
                                            dir.file("in.tes") + "\nn\n");
  ASSERT_EQ(made.exitStatus, 0) << made.output;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  for (const char* format : {"mp4", "mov", "webp", "apng"}) {
    SCOPED_TRACE(format);
    RunningProgram program(TESSRA_BINARY, {"export", dir.file("in.tes"), dir.file("fifo"), "--format", format}, "",
                           "", dir.file("said"));
    // Without a reader, a wait would never end.
    EXPECT_EQ(program.wait(15), 1);
    EXPECT_NE(readText(dir.file("said")).find("is a FIFO or a device, and"), std::string::npos)
        << readText(dir.file("said"));
  }
}

}  // namespace
