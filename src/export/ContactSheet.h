#ifndef AVI2TESSRA_EXPORT_CONTACTSHEET_H_
#define AVI2TESSRA_EXPORT_CONTACTSHEET_H_

#include <cstdint>
#include <vector>

#include "core/Records.h"

// A contact sheet: frames of `height` rows in `columns` columns on a dark
// ground, each as a HAM6 display shows it with its time under it
// (minutes:seconds.hundredths). 8-bit RGB, row after row from the top.
class ContactSheet {
 public:
  static constexpr int kMostFrames = 500;
  static constexpr int kMostColumns = 20;

  // REQUIRES: 1 <= frames <= kMostFrames, 1 <= columns <= kMostColumns.
  ContactSheet(int frames, int height, int columns);

  // Puts frame `k` (0 to frames - 1) of the sheet in its place.
  void place(int k, const FrameStore& frame, double seconds);

  // Where frame `k`'s top left pixel lies.
  int left(int k) const;
  int top(int k) const;

  int width() const { return width_; }
  int height() const { return height_; }
  const uint8_t* rgb() const { return rgb_.data(); }

 private:
  int frameHeight_;
  int columns_;
  int width_;
  int height_;
  std::vector<uint8_t> rgb_;
};

#endif  // AVI2TESSRA_EXPORT_CONTACTSHEET_H_
