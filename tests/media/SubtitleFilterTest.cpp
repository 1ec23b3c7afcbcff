// The rows an ASS script gives its sizes in, read from its header as libass
// reads them.

#include "media/SubtitleFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SubtitleFilterTest, AScriptsHeightIsItsPlayResYOrWhatItsWidthImplies) {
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

}  // namespace
