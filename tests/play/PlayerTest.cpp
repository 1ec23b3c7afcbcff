// tessra play's loop without a window or a sound device: a scripted screen,
// a sound queue that plays (or stalls) on a clock the test moves, and files
// built in memory whose every frame shows its own number.

#include "play/Player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "TessraHeaderBytes.h"
#include "core/Records.h"
#include "format/TessraReader.h"
#include "ham/HamTypes.h"

namespace {

constexpr int kSamplesPerFrame = 100;
constexpr int16_t kAudioPeriod = 3579;  // 1000.15 samples a second: 10 frames a second

// The sound sample `i` of frame `frame`, left channel; the right is its negative.
int8_t sampleOf(int frame, int i) { return static_cast<int8_t>((frame * 7 + i) % 200 - 100); }

// A file of `frames` records of two rows whose first row's third pixel
// shows the frame's number (its 4-bit red, green and blue from the low
// bits up), with `channels` of sound.
std::vector<uint8_t> numberedFile(int frames, int channels) {
  std::vector<uint8_t> bytes = tessraHeaderBytes({kSamplesPerFrame, kAudioPeriod, channels, 2, kRowPixels});
  for (int frame = 0; frame < frames; ++frame) {
    std::vector<uint8_t> rows(2 * kPlanarRowBytes, 0);
    const uint8_t codes[3] = {static_cast<uint8_t>(kModifyRed | (frame & 15)),
                              static_cast<uint8_t>(kModifyGreen | ((frame >> 4) & 15)),
                              static_cast<uint8_t>(kModifyBlue | ((frame >> 8) & 15))};
    for (int x = 0; x < 3; ++x) {
      for (int plane = 0; plane < kPlanes; ++plane) {
        if (codes[x] >> plane & 1) rows[plane * kPlaneBytes] |= static_cast<uint8_t>(0x80 >> x);
      }
    }
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    for (int channel = 0; channel < channels; ++channel) {
      for (int i = 0; i < kSamplesPerFrame; ++i) {
        const int8_t s = sampleOf(frame, i);
        bytes.push_back(static_cast<uint8_t>(channel == 0 ? s : static_cast<int8_t>(-s)));
      }
    }
  }
  return bytes;
}

// The frame number a shown picture carries.
int frameShownIn(const uint32_t* picture) {
  const uint32_t pixel = picture[2];
  return static_cast<int>(((pixel >> 16) & 255) / 17 + 16 * (((pixel >> 8) & 255) / 17) + 256 * ((pixel & 255) / 17));
}

// The test's clock, moved only by the screen's waits.
struct TestTime {
  uint64_t ms = 0;
};

// Plays what is queued at the file's rate as the test's clock moves, until
// `stallAfterMs`.
class TestSound : public SoundQueue {
 public:
  TestSound(int channels, double rate, uint64_t stallAfterMs)
      : channels_(channels), rate_(rate), stall_(stallAfterMs) {}
  void queue(const int8_t* samples, size_t count) override {
    heard.insert(heard.end(), samples, samples + count);
    waiting_ += static_cast<double>(count / channels_);
    mostWaiting = std::max(mostWaiting, waiting_);
  }
  int64_t waiting() const override { return static_cast<int64_t>(waiting_); }
  void clear() override {
    waiting_ = 0;
    ++clears;
  }
  void pause(bool paused) override { paused_ = paused; }
  void advance(uint64_t fromMs, uint64_t toMs) {
    if (paused_ || fromMs >= stall_) return;
    waiting_ = std::max(0.0, waiting_ - static_cast<double>(std::min(toMs, stall_) - fromMs) * rate_ / 1000);
  }

  std::vector<int8_t> heard;  // every sample queued, in order
  double mostWaiting = 0;
  int clears = 0;

 private:
  const int channels_;
  const double rate_;
  const uint64_t stall_;
  double waiting_ = 0;
  bool paused_ = true;
};

// What happens at the window: keys pressed at chosen times.
struct Press {
  uint64_t atMs;
  PlayKey key;
};

class TestScreen : public PlayScreen {
 public:
  TestScreen(TestTime& time, TestSound* sound, std::vector<Press> presses, uint64_t closeAtMs)
      : time_(time), sound_(sound), presses_(std::move(presses)), closeAt_(closeAtMs) {}

  void show(const uint32_t* picture, int rows) override {
    EXPECT_EQ(rows, 2);
    shown.push_back({time_.ms, frameShownIn(picture)});
  }
  PlayInput wait(int milliseconds) override {
    const uint64_t before = time_.ms;
    time_.ms += static_cast<uint64_t>(milliseconds);
    if (sound_) sound_->advance(before, time_.ms);
    PlayInput input;
    input.closed = time_.ms >= closeAt_;
    while (next_ < presses_.size() && presses_[next_].atMs <= time_.ms) input.keys.push_back(presses_[next_++].key);
    return input;
  }
  void toggleFullScreen() override { ++fullScreenToggles; }

  struct Shown {
    uint64_t atMs;
    int frame;
  };
  std::vector<Shown> shown;
  int fullScreenToggles = 0;
  // The frame on show at `ms`; -1 before the first.
  int onShowAt(uint64_t ms) const {
    int frame = -1;
    for (const Shown& s : shown)
      if (s.atMs <= ms) frame = s.frame;
    return frame;
  }

 private:
  TestTime& time_;
  TestSound* sound_;
  std::vector<Press> presses_;
  size_t next_ = 0;
  uint64_t closeAt_;
};

class PlayerTest : public ::testing::Test {
 protected:
  void open(int frames, int channels) {
    bytes_ = numberedFile(frames, channels);
    reader_.openMemory(bytes_.data(), bytes_.size());
    ASSERT_TRUE(framesUsable(reader_.layout())) << problemText(problems_.lines);
  }
  double rate() const { return reader_.layout().sampleRate; }
  // The frame the clock's time `ms` falls in.
  int64_t frameAt(uint64_t ms) const {
    return static_cast<int64_t>(static_cast<double>(ms) * rate() / 1000) / kSamplesPerFrame;
  }
  Milliseconds clockOf(TestTime& time) {
    return [&time] { return time.ms; };
  }

  std::vector<uint8_t> bytes_;
  ReportList problems_;
  TessraReader reader_{problems_};
};

TEST_F(PlayerTest, WithoutSoundEachFrameIsShownAtItsTimeToTheEnd) {
  open(20, 1);
  TestTime time;
  TestScreen screen(time, nullptr, {}, UINT64_MAX);
  Player player("numbered", reader_, screen, nullptr, clockOf(time), false);
  ASSERT_EQ(player.play().words(), "");
  ASSERT_EQ(screen.shown.size(), 20u);
  for (size_t k = 0; k < screen.shown.size(); ++k) {
    EXPECT_EQ(screen.shown[k].frame, static_cast<int>(k));
    EXPECT_EQ(screen.shown[k].frame, frameAt(screen.shown[k].atMs)) << "at " << screen.shown[k].atMs << " ms";
  }
  // It ends once the last frame's time is over, not before and not long after.
  EXPECT_NEAR(static_cast<double>(time.ms), 20 * kSamplesPerFrame * 1000 / rate(), 10);
}

TEST_F(PlayerTest, TheSoundIsQueuedWholeInOrderALittleAheadOfThePicture) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    open(30, channels);
    TestTime time;
    TestSound sound(channels, rate(), UINT64_MAX);
    TestScreen screen(time, &sound, {}, UINT64_MAX);
    Player player("numbered", reader_, screen, &sound, clockOf(time), false);
    ASSERT_EQ(player.play().words(), "");
    std::vector<int8_t> expected;
    for (int frame = 0; frame < 30; ++frame) {
      for (int i = 0; i < kSamplesPerFrame; ++i) {
        expected.push_back(sampleOf(frame, i));
        if (channels == 2) expected.push_back(static_cast<int8_t>(-sampleOf(frame, i)));
      }
    }
    EXPECT_EQ(sound.heard, expected);
    // A quarter of a second ahead, and at most the frame that crossed it.
    EXPECT_LE(sound.mostWaiting, 0.25 * rate() + kSamplesPerFrame);
    // The frames follow the sound played.
    for (size_t k = 0; k < screen.shown.size(); ++k) EXPECT_EQ(screen.shown[k].frame, static_cast<int>(k));
    EXPECT_EQ(screen.shown.size(), 30u);
  }
}

TEST_F(PlayerTest, ASoundDeviceThatStallsDoesNotFreezeThePicture) {
  open(40, 1);
  TestTime time;
  TestSound sound(1, rate(), 1000);
  TestScreen screen(time, &sound, {}, 20000);
  Player player("numbered", reader_, screen, &sound, clockOf(time), false);
  ASSERT_EQ(player.play().words(), "");
  // Played to its end, not closed at 20 s: at most the clock's half-second
  // allowance after the 4 s it lasts, and the picture never further than
  // that, and a frame, behind its time.
  EXPECT_LE(static_cast<double>(time.ms), 40 * kSamplesPerFrame * 1000 / rate() + 500 + 10);
  for (const TestScreen::Shown& s : screen.shown) {
    EXPECT_GE(static_cast<double>(s.frame), static_cast<double>(frameAt(s.atMs)) - 6) << "at " << s.atMs << " ms";
  }
}

// The keys, at 10 frames a second in a file of 70 s: what is on show after.
// Keys are pressed halfway through a frame's time, clear of its edges.
TEST_F(PlayerTest, KeysPauseStepSeekAndQuit) {
  open(700, 1);
  const struct {
    const char* what;
    std::vector<Press> presses;
    uint64_t lookAtMs;
    int expected;
  } cases[] = {
      {"paused, two frames on", {{350, PlayKey::kPause}, {450, PlayKey::kOn}, {550, PlayKey::kOn}}, 2050, 5},
      {"paused, one back", {{350, PlayKey::kPause}, {450, PlayKey::kBack}}, 2050, 2},
      {"paused at the start, back stays", {{0, PlayKey::kPause}, {150, PlayKey::kBack}}, 1050, 0},
      {"paused a second, then on", {{350, PlayKey::kPause}, {1350, PlayKey::kPause}}, 1850, 8},
      {"playing, 5 s on", {{350, PlayKey::kOn}}, 360, 53},
      {"playing, 5 s back from 6 s", {{6050, PlayKey::kBack}}, 6060, 10},
      {"a minute on", {{350, PlayKey::kLongOn}}, 360, 603},
      {"a minute on twice stops at the last frame", {{350, PlayKey::kLongOn}, {450, PlayKey::kLongOn}}, 460, 699},
      {"a minute back from 2 s", {{2050, PlayKey::kLongBack}}, 2060, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestTime time;
    std::vector<Press> presses = c.presses;
    presses.push_back({c.lookAtMs + 200, PlayKey::kQuit});
    TestScreen screen(time, nullptr, presses, UINT64_MAX);
    Player player("numbered", reader_, screen, nullptr, clockOf(time), false);
    ASSERT_EQ(player.play().words(), "");
    EXPECT_EQ(screen.onShowAt(c.lookAtMs), c.expected);
    // Quit ends it at once.
    EXPECT_LE(time.ms, c.lookAtMs + 200 + 5);
  }
}

TEST_F(PlayerTest, LoopingStartsAgainUntilTheWindowCloses) {
  open(10, 1);
  TestTime time;
  TestScreen screen(time, nullptr, {{150, PlayKey::kFullScreen}}, 2550);
  Player player("numbered", reader_, screen, nullptr, clockOf(time), true);
  ASSERT_EQ(player.play().words(), "");
  std::vector<int> frames;
  for (const TestScreen::Shown& s : screen.shown) frames.push_back(s.frame);
  // 0 to 9 twice and on into the third time; the full-screen switch shows
  // the frame on show again.
  const std::vector<int> expected = {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5};
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(screen.fullScreenToggles, 1);
}

}  // namespace
