// Every prefix of a valid header must end cleanly: with the message that fits
// what is missing, never a hang or a read out of bounds.

#include <gtest/gtest.h>

#include "HeaderWalk.h"
#include "RiffBuilder.h"

namespace {

TEST(TruncationTest, EveryPrefixOfAnAviHeaderEndsCleanly) {
  AviParameters p;
  RiffBuilder b = aviHeader(p);
  const std::vector<uint8_t> whole = b.bytes();
  // Once the video format's tag is read the walk accepts: the fields cut off
  // read as 0.
  const std::string text(whole.begin(), whole.end());
  const size_t acceptedFrom = text.find("strf") + 4;
  const std::string refusals[] = {"The specified file doesn't have a RIFF header!\r\n",
                                  "The specified file doesn't have a video stream!\r\n",
                                  "horizontal resolutions other than 320 are not supported!\r\n",
                                  "vertical resolutions below 1 are not supported!\r\n"};
  for (size_t length = 0; length <= whole.size(); ++length) {
    HeaderWalk walk(std::vector<uint8_t>(whole.begin(), whole.begin() + length));
    const bool accepted = walk.walkAvi();
    const std::string printed = walk.printed();
    EXPECT_EQ(accepted, length >= acceptedFrom) << length;
    if (length < 4) {
      EXPECT_EQ(printed, refusals[0]) << length;
    }
    if (accepted) continue;
    bool endsWithARefusal = false;
    for (const std::string& refusal : refusals) {
      endsWithARefusal |= printed.size() >= refusal.size() &&
                          printed.compare(printed.size() - refusal.size(), refusal.size(), refusal) == 0;
    }
    EXPECT_TRUE(endsWithARefusal) << length << ": " << printed;
  }
}

TEST(TruncationTest, EveryPrefixOfAWavHeaderEndsCleanly) {
  const std::vector<uint8_t> whole = wavFile(11025, 1, std::vector<uint8_t>(20, 0x80));
  for (size_t length = 0; length <= whole.size(); ++length) {
    HeaderWalk walk(std::vector<uint8_t>(whole.begin(), whole.begin() + length));
    const bool accepted = walk.readWav();
    const std::string printed = walk.printed();
    if (length < 4) {
      EXPECT_EQ(printed, "specified audio file doesn't have a RIFF header!\r\n") << length;
    } else if (length < 35) {
      // A format field cut off reads as 0, which no sound file may have;
      // the bits per sample's high byte is 0 anyway.
      EXPECT_EQ(printed.rfind("specified audio file is not 8-bit PCM", 0), 0u) << length << ": " << printed;
    } else {
      EXPECT_EQ(printed, "samplerate:  11025\r\nchannels:  1\r\n") << length;
    }
    EXPECT_EQ(accepted, length >= 35) << length;
  }
}

}  // namespace
