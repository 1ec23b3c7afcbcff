// Memory that runs out part of the way, under address space limits swept
// and each run more than once (where the edge lies moves with the machine
// and from run to run): every run either does what a run without a limit
// does, byte for byte, or says "out of memory" with status 1 and keeps only
// what is whole and true: the records a run without a limit makes first,
// or the old output as it was.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ConversionFixture.h"
#include "TessraFile.h"
#include "Tools.h"

namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

class MemoryLimitTest : public ConversionFixture {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
    REQUIRE_TOOLS("ffmpeg", "sh");
  }

  // Runs tessra `arguments` (each quoted here) in the scratch folder, under
  // `ulimit -v kilobytes` unless 0.
  ProgramResult tessra(const std::vector<std::string>& arguments, int kilobytes) {
    std::string line = "cd " + quoted(dir_.path()) + " && ";
    if (kilobytes > 0) line += "ulimit -v " + std::to_string(kilobytes) + " && ";
    line += "exec ";
    line += quoted(TESSRA_BINARY);
    for (const std::string& argument : arguments) line += ' ' + quoted(argument);
    line += " 2>&1";
    return runProgram("/bin/sh", {"-c", line}, "");
  }

  // A TS whose picture grows from 320 by 240 to 4K after 2 s, with sound
  // all through: the 4K pictures take the decoder's threads hundreds of
  // megabytes more than the small ones.
  void makeGrowingPicture() {
    generate("-f lavfi -i testsrc2=s=320x240:r=25:d=2 -f lavfi -i sine=f=440:r=44100:d=2 -c:v libx264 "
             "-pix_fmt yuv420p -c:a aac -f mpegts",
             "small.ts");
    generate("-f lavfi -i testsrc2=s=3840x2160:r=25:d=1 -f lavfi -i sine=f=440:r=44100:d=1 -c:v libx264 "
             "-preset ultrafast -pix_fmt yuv420p -c:a aac -output_ts_offset 2 -f mpegts",
             "large.ts");
    std::vector<uint8_t> both = readBytes(path("small.ts"));
    const std::vector<uint8_t> large = readBytes(path("large.ts"));
    both.insert(both.end(), large.begin(), large.end());
    put("grow.ts", both);
  }
};

// What the runs came to, for the failure messages: how many of each.
using Tally = std::map<std::string, int>;

std::string tallyText(const Tally& tally) {
  std::string text;
  for (const auto& [what, runs] : tally) text += "  " + std::to_string(runs) + " x " + what + "\n";
  return text;
}

// An encoder, and the limits swept for it: around where the 4K pictures
// stop fitting.
struct Sweep {
  const char* encoder;
  int fromKilobytes, toKilobytes;
};

class ConversionUnderLimits : public MemoryLimitTest, public ::testing::WithParamInterface<Sweep> {};

TEST_P(ConversionUnderLimits, RunningOutKeepsOnlyRecordsThatShowTheirSource) {
  const Sweep& c = GetParam();
  makeGrowingPicture();
  constexpr int kStepKilobytes = 10000;
  constexpr int kRuns = 2;
  const std::vector<std::string> arguments = {"convert", "grow.ts", "o.tes", "--encoder", c.encoder};
  ASSERT_EQ(tessra(arguments, 0).exitStatus, 0);
  const TessraFile whole = TessraFile::load(path("o.tes"));
  ASSERT_TRUE(whole.endsOnARecord());
  ASSERT_GT(whole.records(), 60u);  // the 4K pictures among them
  Tally tally;
  for (int kilobytes = c.fromKilobytes; kilobytes <= c.toKilobytes; kilobytes += kStepKilobytes) {
    for (int run = 0; run < kRuns; ++run) {
      put("o.tes", kOld);
      const ProgramResult r = tessra(arguments, kilobytes);
      const std::string at = std::to_string(kilobytes) + " KB, run " + std::to_string(run + 1) + "\n" + r.output;
      EXPECT_TRUE(hiddenIn(dir_.path()).empty()) << at;
      if (r.exitStatus == 127 && r.output.find("error while loading shared libraries") != std::string::npos) {
        ++tally["too little for the libraries to load"];
        continue;
      }
      const TessraFile left = TessraFile::load(path("o.tes"));
      if (r.exitStatus == 0) {
        ++tally["converted"];
        EXPECT_TRUE(left.bytes == whole.bytes) << at << left.records() << " records";
        continue;
      }
      EXPECT_EQ(r.exitStatus, 1) << at;
      EXPECT_NE(r.output.find("out of memory"), std::string::npos) << at;
      const size_t kept = r.output.find(" keeps the ");
      if (kept == std::string::npos) {
        ++tally["out of memory, the old output kept"];
        EXPECT_TRUE(left.bytes == kOld) << at;
        continue;
      }
      ++tally["out of memory, the records before it kept"];
      ASSERT_TRUE(left.endsOnARecord()) << at;
      EXPECT_EQ(std::to_string(left.records()) + " frames",
                r.output.substr(kept + 11, r.output.find(" converted", kept) - kept - 11))
          << at;
      EXPECT_LT(left.records(), whole.records()) << at;
      // Each one the record a run without a limit made.
      const size_t prefix = std::min(left.bytes.size(), whole.bytes.size());
      EXPECT_TRUE(std::equal(left.bytes.begin(), left.bytes.begin() + static_cast<std::ptrdiff_t>(prefix),
                             whole.bytes.begin()))
          << at;
    }
  }
  SCOPED_TRACE(tallyText(tally));
  // The sweep reached where memory runs out.
  EXPECT_GT(tally["out of memory, the records before it kept"] + tally["out of memory, the old output kept"], 0);
}

INSTANTIATE_TEST_SUITE_P(Encoders, ConversionUnderLimits,
                         ::testing::Values(Sweep{"greedy", 500000, 720000}, Sweep{"optimal", 460000, 680000}),
                         [](const ::testing::TestParamInfo<Sweep>& swept) { return std::string(swept.param.encoder); });

TEST_F(MemoryLimitTest, AMovieExportThatRunsOutSaysSoAndKeepsTheOldFile) {
  generate("-f lavfi -i testsrc2=s=320x240:r=25:d=2 -f lavfi -i sine=f=440:r=44100:d=2 -c:v libx264 "
           "-pix_fmt yuv420p -c:a aac",
           "in.mp4");
  ASSERT_EQ(tessra({"convert", "in.mp4", "x.tes", "--encoder", "greedy"}, 0).exitStatus, 0);
  const std::string exported = std::to_string(TessraFile::load(path("x.tes")).records()) + " frames exported";
  const struct {
    const char* kind;
    int fromKilobytes, toKilobytes;  // around where the encoder stops fitting
  } cases[] = {
      {"webm", 240000, 440000},
      {"mp4", 240000, 440000},
  };
  constexpr int kStepKilobytes = 20000;
  constexpr int kRuns = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string out = std::string("o.") + c.kind;
    Tally tally;
    for (int kilobytes = c.fromKilobytes; kilobytes <= c.toKilobytes; kilobytes += kStepKilobytes) {
      for (int run = 0; run < kRuns; ++run) {
        put(out, kOld);
        const ProgramResult r = tessra({"export", "x.tes", out}, kilobytes);
        const std::string at = std::to_string(kilobytes) + " KB, run " + std::to_string(run + 1) + "\n" + r.output;
        EXPECT_TRUE(hiddenIn(dir_.path()).empty()) << at;
        if (r.exitStatus == 127 && r.output.find("error while loading shared libraries") != std::string::npos) {
          ++tally["too little for the libraries to load"];
          continue;
        }
        if (r.exitStatus == 0) {
          ++tally["exported"];
          EXPECT_NE(r.output.find(exported), std::string::npos) << at;
          EXPECT_GT(readBytes(path(out)).size(), kOld.size()) << at;
          continue;
        }
        ++tally["out of memory"];
        EXPECT_EQ(r.exitStatus, 1) << at;
        EXPECT_NE(r.output.find("out of memory"), std::string::npos) << at;
        EXPECT_TRUE(readBytes(path(out)) == kOld) << at;
      }
    }
    SCOPED_TRACE(tallyText(tally));
    EXPECT_GT(tally["out of memory"], 0);
  }
}

}  // namespace
