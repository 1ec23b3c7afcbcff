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

  // The conversion's side: whole frames plotted bottom row first, one poll
  // per frame. The last frame's colour is its number.
  std::thread conversion([&] {
    for (uint32_t frame = 1; frame <= kFrames; ++frame) {
      for (int y = 199; y >= 0; --y)
        for (int x = 0; x < 320; ++x) surface.plot(x, y, frame);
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
    for (int x = 0; x < 320; ++x) ASSERT_EQ(picture[y * 320 + x], y < 200 ? kFrames : 0u) << x << "," << y;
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

TEST(PreviewSurfaceTest, ReportsTheChangedRowsAndIgnoresPointsOutside) {
  PreviewSurface surface;
  std::vector<uint32_t> picture(320 * 240, 7);
  surface.plot(3, 10, 0xF0F0F0);
  surface.plot(0, 57, 0x100000);
  surface.plot(320, 5, 1);
  surface.plot(-1, 5, 1);
  surface.plot(5, 240, 1);
  PreviewSurface::RowRange rows = surface.copyChangedRows(picture.data());
  EXPECT_EQ(rows.first, 10);
  EXPECT_EQ(rows.last, 58);
  EXPECT_EQ(picture[10 * 320 + 3], 0xF0F0F0u);
  EXPECT_EQ(picture[10 * 320 + 4], 0u);  // the whole row is copied
  EXPECT_EQ(picture[57 * 320], 0x100000u);
  EXPECT_EQ(picture[5 * 320 + 5], 7u);   // an unchanged row is left alone
}

}  // namespace
