// The two things the conversion shares with the window's thread, used from
// both sides at once. Built with the thread sanitizer, which reports any data
// race as a failure.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "preview/KeyQueue.h"
#include "preview/PreviewSurface.h"

namespace {

TEST(PreviewConcurrencyTest, PlotsAndPollsRaceWithPaintingAndQueueing) {
  PreviewSurface surface;
  KeyQueue keys;
  std::atomic<bool> converting{true};
  constexpr int kFrames = 40;
  int keysTaken = 0;

  // The conversion's side: whole frames plotted row by row, one poll per
  // frame. Each frame's colour tells its number.
  auto colourOf = [](int frame) {
    return HamColour{static_cast<uint8_t>(frame % 16), static_cast<uint8_t>(frame / 16), 0};
  };
  std::thread conversion([&] {
    HamColourRow row;
    for (int frame = 1; frame <= kFrames; ++frame) {
      row.fill(colourOf(frame));
      for (int y = 0; y < 200; ++y) surface.plotRow(y, row);
      if (!keys.pop().empty()) ++keysTaken;
    }
    converting = false;
  });

  // The window's side: paints what changed and queues presses meanwhile.
  std::vector<uint32_t> picture(320 * 240, 0);
  int pushed = 0;
  while (converting) {
    surface.copyChangedRows(picture.data());
    keys.push(pushed % 2 ? "x" : "^W");
    ++pushed;
  }
  conversion.join();
  surface.copyChangedRows(picture.data());

  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(picture[y * 320 + x], y < 200 ? previewColour(colourOf(kFrames)) : 0u) << x << "," << y;
  EXPECT_GT(keysTaken, 0);
  // Nothing changed since the last painting: nothing is copied again.
  PreviewSurface::RowRange rows = surface.copyChangedRows(picture.data());
  EXPECT_EQ(rows.first, rows.last);
}

TEST(KeyQueueTest, KeepsTheNewestFifteenOldestFirst) {
  KeyQueue keys;
  EXPECT_EQ(keys.pop(), "");
  for (int i = 0; i < 20; ++i) keys.push(std::string(1, static_cast<char>('a' + i)));
  for (int i = 5; i < 20; ++i) EXPECT_EQ(keys.pop(), std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(keys.pop(), "");
  keys.push("^W");
  keys.push("q");
  EXPECT_EQ(keys.pop(), "^W");
  EXPECT_EQ(keys.pop(), "q");
}

TEST(PreviewSurfaceTest, ReportsTheChangedRowsAndIgnoresRowsOutside) {
  PreviewSurface surface;
  std::vector<uint32_t> picture(320 * 240, 7);
  HamColourRow row;
  row.fill(HamColour{15, 15, 15});
  row[3] = HamColour{1, 0, 0};
  surface.plotRow(10, row);
  surface.plotRow(57, row);
  surface.plotRow(240, row);
  surface.plotRow(-1, row);
  PreviewSurface::RowRange rows = surface.copyChangedRows(picture.data());
  EXPECT_EQ(rows.first, 10);
  EXPECT_EQ(rows.last, 58);
  EXPECT_EQ(picture[10 * 320 + 3], 0x100000u);
  EXPECT_EQ(picture[10 * 320 + 4], 0xF0F0F0u);
  EXPECT_EQ(picture[57 * 320], 0xF0F0F0u);
  EXPECT_EQ(picture[5 * 320 + 5], 7u);  // an unchanged row is left alone
}

}  // namespace
