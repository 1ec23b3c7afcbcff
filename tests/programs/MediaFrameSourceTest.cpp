// The frames of a video are the same whether or not the next one is read
// ahead while the frame before is encoded, and a frame limit is not read
// past.

#include "media/MediaFrameSource.h"

#include <string>
#include <vector>

#include "ConversionFixture.h"
#include "Tools.h"

namespace {

constexpr int kSamplesPerFrame = 441;  // 11025 Hz at 25 frames a second

struct Frames {
  std::vector<std::vector<RgbRow>> pictures;
  std::vector<std::vector<int8_t>> sound;
  // The picture the input gives next once the source is done with it.
  std::vector<RgbRow> after;
};

class MediaFrameSourceTest : public ConversionFixture {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("ffmpeg");
    generate("-f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i sine=f=440:r=44100 -t 1 -c:v libx264 -c:a aac",
             "clip.mp4");
  }

  // Takes frames as the frame loop does, up to `limit` (0 for all).
  Frames take(bool readAhead, int32_t limit) {
    Frames taken;
    ReportList noticed;
    MediaInput input(noticed);
    EXPECT_EQ(input.open(path("clip.mp4"), "", true).words(), "");
    PictureOptions picture;
    picture.fullColour = true;
    EXPECT_EQ(input.start(picture, SoundOptions{}, 25, 0).words(), "");
    {
      MediaFrameSource source(input, kSamplesPerFrame, 1, limit, readAhead);
      const SourceFrame* frame = nullptr;
      AudioBlocks audio{std::vector<int8_t>(kSamplesPerFrame), {}};
      while (limit <= 0 || static_cast<int32_t>(taken.pictures.size()) < limit) {
        source.advance();
        if (source.atEnd()) break;
        FrameSource::Taken what = FrameSource::Taken::kOther;
        const Status read = source.take(what, frame, audio);
        EXPECT_TRUE(read.ok()) << read.words();
        if (what != FrameSource::Taken::kPicture) continue;
        taken.pictures.push_back(frame->fullColour);
        taken.sound.push_back(audio.left);
      }
      source.finish();
    }
    std::shared_ptr<const SourceFrame> next;
    std::vector<uint8_t> samples;
    if (input.nextFrame(next, kSamplesPerFrame, samples).ok() && next) taken.after = next->fullColour;
    return taken;
  }
};

TEST_F(MediaFrameSourceTest, ReadingAheadGivesTheSameFrames) {
  const Frames plain = take(false, 0);
  const Frames ahead = take(true, 0);
  ASSERT_EQ(plain.pictures.size(), 25u);
  EXPECT_EQ(ahead.pictures.size(), plain.pictures.size());
  EXPECT_TRUE(ahead.pictures == plain.pictures);
  EXPECT_TRUE(ahead.sound == plain.sound);
  // The moving picture gives different frames: a mix-up would show.
  EXPECT_FALSE(plain.pictures[0] == plain.pictures[1]);
}

TEST_F(MediaFrameSourceTest, NothingIsReadPastTheFrameLimit) {
  const Frames all = take(false, 0);
  ASSERT_GT(all.pictures.size(), 4u);
  for (const bool readAhead : {false, true}) {
    SCOPED_TRACE(readAhead ? "read ahead" : "read when taken");
    const Frames three = take(readAhead, 3);
    ASSERT_EQ(three.pictures.size(), 3u);
    EXPECT_TRUE(three.pictures[2] == all.pictures[2]);
    // The input itself goes on with the fourth frame.
    EXPECT_TRUE(three.after == all.pictures[3]);
  }
}

}  // namespace
