#ifndef AVI2TESSRA_TESTS_SUPPORT_BLOCKMISS_H_
#define AVI2TESSRA_TESTS_SUPPORT_BLOCKMISS_H_

#include <cmath>

// What bands look like: the mean miss of each whole 8 by 8 block of pixels,
// per component, as an eye sees a smooth area from a distance; the root of
// their mean square. `miss(x, y, c)` is how far component c (0 red, 1
// green, 2 blue) of pixel (x, y) is shown from its source, in 8-bit levels.
template <typename Miss>
double blockMiss(int width, int height, Miss miss) {
  double squares = 0;
  int blocks = 0;
  for (int top = 0; top + 8 <= height; top += 8)
    for (int left = 0; left + 8 <= width; left += 8, ++blocks)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int y = top; y < top + 8; ++y)
          for (int x = left; x < left + 8; ++x) sum += miss(x, y, c);
        squares += (sum / 64) * (sum / 64);
      }
  return blocks > 0 ? std::sqrt(squares / (3 * blocks)) : 0;
}

#endif  // AVI2TESSRA_TESTS_SUPPORT_BLOCKMISS_H_
