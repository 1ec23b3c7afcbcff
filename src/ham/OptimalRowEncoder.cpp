/*
 * Turns one row of source pixels into HAM codes of least total cost. A forward sweep fills each
 * column from its cost pointers and the column before it, and a walk back from the last pixel
 * recovers the codes by matching costs for equality. The columns belong to the encoder and are
 * overwritten by each row, so one encoder cannot serve two rows at once.
 */
#include "ham/OptimalRowEncoder.h"

#include <algorithm>

#include "core/ByteOrder.h"
#include "ham/BaseColourTable.h"

void rgbTargetsOf(const SourceRow& row, RgbRow& targets) {
  // Each 5-bit component stretched to 8 bits: 31 is 255.
  auto expand = [](int v) { return static_cast<uint8_t>((v * 255 + 15) / 31); };
  for (int x = 0; x < kRowPixels; ++x) {
    const uint16_t word = littleEndian16(&row[2 * x]);
    // Red sits in bits 10 to 14 and the masks drop bit 15: 0x7C00 gives red 255, green 0, blue 0.
    targets[x] = RgbPixel{expand(word >> 10 & 31), expand(word >> 5 & 31), expand(word & 31)};
  }
}

int32_t costScaleFor(const ErrorWeights& weights) {
  const int32_t sum = weights.red + weights.green + weights.blue;
  // A third of the sum, rounded up: weights 1, 1, 1 give 32, while 2, 1, 1 give (4 + 2) / 3 = 2,
  // so 64.
  return 32 * ((sum + 2) / 3);
}

OptimalRowEncoder::OptimalRowEncoder(ErrorWeights weights, EncoderPath path)
    : vector_(onVectorUnit(path)),
      scale_(costScaleFor(weights)),
      columns_(kRowPixels),
      costs_(std::make_unique<ComponentCosts>()) {
  const int32_t weight[3] = {weights.red, weights.green, weights.blue};
  for (int component = 0; component < 3; ++component)
    for (int target = 0; target < 256; ++target) {
      auto& values = costs_->values[component][target];
      for (int v = 0; v < 16; ++v) {
        values[v] = static_cast<int16_t>(componentCost(target, v, weight[component], scale_));
      }
      costs_->least[component][target] = *std::min_element(values.begin(), values.end());
      // Base colours have components all from 0 and 10 or all from 5 and 15, hence the two
      // separate leasts.
      costs_->leastDark[component][target] = std::min(values[0], values[10]);
      costs_->leastBright[component][target] = std::min(values[5], values[15]);
    }
}

namespace {

// The best cost of holding `colour` after `column`, less the least cost
// after `before` (null for column 0).
inline int32_t costOfHolding(const OptimalColumn& column, const OptimalColumn* before, int colour) {
  const int32_t own = ownCost(column, colour);
  if (!before) return reachableAtRowStart(colour) ? own : kUnreachableCost;
  const int32_t reach = wayInCost(*before, colour);
  // Costs are relative to the best before, which keeps them small along the row; the unreachable
  // mark passes through unchanged so that it never looks like a real cost.
  return reach == kUnreachableCost ? kUnreachableCost : own + reach - before->best;
}

}  // namespace

int OptimalRowEncoder::stateWithCost(int x, int32_t cost, int kept, int free) const {
  const OptimalColumn& column = columns_[x];
  const OptimalColumn* before = x > 0 ? &columns_[x - 1] : nullptr;
  // The free component's bit position: 8, 4 or 0. With kept 0x5A3 and free 1, others is 0x503, and
  // v = 7 gives 0x573.
  const int shift = 8 - 4 * free;
  const int others = kept & ~(15 << shift);
  // Three codes, one per component, reach any colour, so from column 3 on the column before has no
  // unreachable ones; earlier columns take the loop that tests for them.
  if (vector_ && x >= 3) {
    const int v = firstValueWithCost(*before, column, kept, free, cost);
    return v >= 0 ? others | v << shift : kept;
  }
  for (int v = 0; v < 16; ++v) {
    const int state = others | v << shift;
    if (costOfHolding(column, before, state) == cost) return state;
  }
  return kept;  // not reached: a table holds only costs some state has
}

int OptimalRowEncoder::bestStateAt(int x) const {
  // The red and green of a best state are where its table is least.
  const OptimalColumn& column = columns_[x];
  const int redGreen =
      vector_ ? firstIndexOf(column.heldRedGreen, column.best)
              : static_cast<int>(std::find(column.heldRedGreen.begin(), column.heldRedGreen.end(), column.best) -
                                 column.heldRedGreen.begin());
  // The table index is r * 16 + g, so the shift makes a state with blue 0, and the search then
  // finds the blue.
  return stateWithCost(x, column.best, redGreen << 4, 2);
}

int64_t OptimalRowEncoder::encodeRow(const RgbRow& targets, HamRow& codes, const int16_t* favoured, int32_t bonus) {
  // Rounded to nearest: at scale 32 a bonus of 100 becomes 116 / 32 = 3 units, and one below 16
  // has no effect.
  const int32_t bonusUnits = (bonus + scale_ / 2) / scale_;
  for (int x = 0; x < kRowPixels; ++x) {
    OptimalColumn& column = columns_[x];
    const uint8_t target[3] = {targets[x].red, targets[x].green, targets[x].blue};
    for (int c = 0; c < 3; ++c) {
      column.cost[c] = costs_->values[c][target[c]].data();
      column.least[c] = costs_->least[c][target[c]];
      column.leastDark[c] = costs_->leastDark[c][target[c]];
      column.leastBright[c] = costs_->leastBright[c][target[c]];
    }
    // Clears what the previous row left in this reused column.
    column.favoured = -1;
    if (favoured && favoured[x] >= 0 && favoured[x] < 4096 && bonusUnits > 0) {
      // Its own cost, before it is favoured.
      column.favourBonus = static_cast<int16_t>(std::min(bonusUnits, ownCost(column, favoured[x])));
      column.favoured = favoured[x];
    }
  }
  startRow(columns_[0]);
  if (vector_) {
    sweepColumnsWithVectors(columns_.data(), kRowPixels);
  } else {
    for (int x = 1; x < kRowPixels; ++x) sweepColumn(columns_[x - 1], columns_[x]);
  }

  // The walk back: a best last state, then at each column the move that
  // reached it and the state it came from.
  int64_t total = 0;
  // Each best is the growth over the best before, so their sum is the cost of the whole row.
  for (const OptimalColumn& column : columns_) total += column.best;
  const int last = kRowPixels - 1;
  int state = bestStateAt(last);
  for (int x = last; x > 0; --x) {
    const OptimalColumn& before = columns_[x - 1];
    // The cost the previous state must have; whichever table holds exactly this value names the
    // move.
    const int32_t reach = wayInCost(before, state);
    const int r = state >> 8, g = (state >> 4) & 15, b = state & 15;
    const int base = baseCodeOf(state);
    if (base >= 0 && before.best == reach) {
      codes[x] = static_cast<uint8_t>(base);
      // A base code ignores the colour before it, so the walk resumes from the cheapest one.
      state = bestStateAt(x - 1);
    } else if (before.heldRedGreen[r * 16 + g] == reach) {
      codes[x] = static_cast<uint8_t>(kModifyBlue + b);
      // Only blue changed, so the earlier red and green are known: from 0x5A7 the search covers
      // 0x5A0 to 0x5AF.
      state = stateWithCost(x - 1, reach, state, 2);
    } else if (before.heldGreenBlue[g * 16 + b] == reach) {
      codes[x] = static_cast<uint8_t>(kModifyRed + r);
      state = stateWithCost(x - 1, reach, state, 0);
    } else {
      // No test is needed, as the least way in must be the one move left.
      codes[x] = static_cast<uint8_t>(kModifyGreen + g);
      state = stateWithCost(x - 1, reach, state, 1);
    }
  }
  codes[0] = firstCodeFor(state);
  return total;
}
