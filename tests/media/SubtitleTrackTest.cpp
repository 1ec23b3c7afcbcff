// The rows an ASS script gives its sizes in, read from its header as libass
// reads them; which text is UTF-8.

#include "media/SubtitleTrack.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SubtitleTrackTest, AScriptsHeightIsItsPlayResYOrWhatItsWidthImplies) {
  const struct {
    const char* header;
    int height;
  } cases[] = {
      {"[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n", 1080},
      {"[Script Info]\r\nPlayResY: 720\r\nPlayResX: 1280\r\n", 720},
      {"[Script Info]\n  playresy:480\n", 480},
      // Only the width: libass takes 4:3 of it, and 1024 for 1280.
      {"[Script Info]\nPlayResX: 640\n", 480},
      {"[Script Info]\nPlayResX: 1280\n", 1024},
      // Neither: 384 by 288.
      {"[Script Info]\nTitle: PlayResY: 600\n", 288},
      {"", 288},
      {"[Script Info]\nPlayResY: 0\nPlayResX: 800\n", 600},
      {"[Script Info]\nPlayResYY: 500\n", 288},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(scriptHeightOf(c.header), c.height);
  }
}

TEST(SubtitleTrackTest, TextIsUtf8OnlyWhenEveryCharacterIsWrittenAsItMustBe) {
  const struct {
    const char* bytes;
    bool utf8;
  } cases[] = {
      {"plain ASCII, 0123", true},
      {"", true},
      {"\xEF\xBB\xBFwith a byte order mark", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true},  // 2, 3 and 4 bytes; U+10FFFF
      {"caf\xE9", false},                                                    // Latin-1
      {"\x80 alone", false},                                                 // a continuation first
      {"cut short \xE2\x82", false},                                         // at the end
      {"\xE2\x82x", false},                                                  // broken off
      {"\xC0\x80", false},                                                   // NUL written long
      {"\xE0\x80\xAF", false},                                               // '/' written long
      {"\xED\xA0\x80", false},                                               // a surrogate
      {"\xF4\x90\x80\x80", false},                                           // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},                                       // five bytes
      {"\xFF\xFE", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(isUtf8(c.bytes), c.utf8);
  }
}

}  // namespace
