#include "ham/PerceptualRowEncoder.h"

#include <algorithm>

#include "ham/OptimalColumns.h"
#include "ham/VectorTarget.h"

PerceptualRowEncoder::PerceptualRowEncoder(EncoderPath path) : vector_(onVectorUnit(path)), columns_(kRowPixels) {}

int PerceptualRowEncoder::colourWithCost(int x, int colour, int free, int32_t cost) const {
  // On the walk no cost is clamped (PerceptualColumns.h): N is cost + best.
  const PerceptualColumn& now = columns_[x];
  const PerceptualColumn* before = x > 0 ? &columns_[x - 1] : nullptr;
  const int shift = 8 - 4 * free;
  const int others = colour & ~(15 << shift);
  const int32_t wanted = cost + now.best;
  for (int v = 0; v < 16; ++v) {
    const int held = others | v << shift;
    if (!before && !reachableAtRowStart(held)) continue;
    if (ownCostAt(now, held) + (before ? perceptualWayIn(*before, held) : 0) == wanted) return held;
  }
  return colour;  // not reached: a table holds only costs some colour has
}

int PerceptualRowEncoder::bestColourAt(int x) const { return colourWithCost(x, columns_[x].bestRedGreen << 4, 2, 0); }

int64_t PerceptualRowEncoder::encodeRow(const RgbRow& targets, HamRow& codes, const int16_t* favoured,
                                        int32_t bonus) {
  const int32_t bonusUnits = (bonus + kCostUnit / 2) / kCostUnit;
  for (int x = 0; x < kRowPixels; ++x) {
    PerceptualColumn& column = columns_[x];
    perceptualTermsOf(targets[x], column.terms);
    column.favoured = -1;
    column.favourBonus = 0;
    if (favoured && favoured[x] >= 0 && favoured[x] < 4096 && bonusUnits > 0) {
      // At most its own cost, before it is favoured.
      column.favourBonus = std::min(bonusUnits, perceptualCost(column.terms, favoured[x]));
      column.favoured = favoured[x];
    }
  }
  startPerceptualRow(columns_[0]);
  if (vector_) {
    sweepPerceptualColumnsWithVectors(columns_.data(), kRowPixels);
  } else {
    for (int x = 1; x < kRowPixels; ++x) sweepPerceptualColumn(columns_[x - 1], columns_[x]);
  }

  // The walk back: a best last colour, then at each column the code that
  // reached it and the colour it came from, ways in tried in one order: a
  // base colour, then a change of blue, red, green.
  int64_t total = 0;
  for (const PerceptualColumn& column : columns_) total += column.best;
  int colour = bestColourAt(kRowPixels - 1);
  for (int x = kRowPixels - 1; x > 0; --x) {
    const PerceptualColumn& before = columns_[x - 1];
    const int r = colour >> 8, g = (colour >> 4) & 15, b = colour & 15;
    const int32_t viaRed = before.freeRed[g * 16 + b], viaBlue = before.freeBlue[r * 16 + g];
    const int32_t reach = std::min<int32_t>({viaRed, before.freeGreen[r * 16 + b], viaBlue});
    // A base colour is reached from the best colour before, at no cost: a
    // least way in whatever the tables hold.
    if (const int base = baseCodeOf(colour); base >= 0) {
      codes[x] = static_cast<uint8_t>(base);
      colour = bestColourAt(x - 1);
    } else if (viaBlue == reach) {
      codes[x] = static_cast<uint8_t>(kModifyBlue + b);
      colour = colourWithCost(x - 1, colour, 2, reach);
    } else if (viaRed == reach) {
      codes[x] = static_cast<uint8_t>(kModifyRed + r);
      colour = colourWithCost(x - 1, colour, 0, reach);
    } else {
      codes[x] = static_cast<uint8_t>(kModifyGreen + g);
      colour = colourWithCost(x - 1, colour, 1, reach);
    }
  }
  codes[0] = firstCodeFor(colour);
  return total;
}
