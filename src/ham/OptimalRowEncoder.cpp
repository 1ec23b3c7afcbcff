#include "ham/OptimalRowEncoder.h"

#include <algorithm>

#include "core/ByteOrder.h"
#include "ham/BaseColourTable.h"
#include "ham/RowBlockEncoder.h"

void rgbTargetsOf(const SourceRow& row, RgbRow& targets) {
  // Each 5-bit component stretched to 8 bits: 31 is 255.
  auto expand = [](int v) { return static_cast<uint8_t>((v * 255 + 15) / 31); };
  for (int x = 0; x < kRowPixels; ++x) {
    const uint16_t word = littleEndian16(&row[2 * x]);
    targets[x] = RgbPixel{expand(word >> 10 & 31), expand(word >> 5 & 31), expand(word & 31)};
  }
}

OptimalRowEncoder::OptimalRowEncoder(ErrorWeights weights, Path path)
    : vector_(path == Path::kFastest && !availableVectorTargets().empty()),
      columns_(kRowPixels),
      costs_(std::make_unique<ComponentCosts>()) {
  const int32_t weight[3] = {weights.red, weights.green, weights.blue};
  for (int component = 0; component < 3; ++component)
    for (int target = 0; target < 256; ++target)
      for (int v = 0; v < 16; ++v)
        (*costs_)[component][target][v] = weight[component] * (target - 17 * v) * (target - 17 * v);
}

namespace {

// The best cost of holding `colour` after `column`, the column before being
// `before` (null for column 0).
inline int32_t costOfHolding(const OptimalColumn& column, const OptimalColumn* before, int colour) {
  const int32_t own = ownCost(column, colour);
  const bool base = baseCodeOf(colour) >= 0;
  if (!before) return base ? own : kUnreachableCost;
  const int r = colour >> 8, g = (colour >> 4) & 15, b = colour & 15;
  int32_t reach =
      std::min({before->heldRedGreen[r * 16 + g], before->heldGreenBlue[g * 16 + b], before->heldRedBlue[r * 16 + b]});
  if (base) reach = std::min(reach, before->best);
  return own + reach;
}

}  // namespace

int32_t OptimalRowEncoder::stateCost(int x, int colour) const {
  return costOfHolding(columns_[x], x > 0 ? &columns_[x - 1] : nullptr, colour);
}

int OptimalRowEncoder::stateWithCost(int x, int32_t cost, int kept, int free) const {
  const OptimalColumn& column = columns_[x];
  const OptimalColumn* before = x > 0 ? &columns_[x - 1] : nullptr;
  const int shift = 8 - 4 * free;
  const int others = kept & ~(15 << shift);
  for (int v = 0; v < 16; ++v) {
    const int state = others | v << shift;
    if (costOfHolding(column, before, state) == cost) return state;
  }
  return kept;  // not reached: a table holds only costs some state has
}

int OptimalRowEncoder::bestStateAt(int x) const {
  // The red and green of a best state are where its table is least.
  const OptimalColumn& column = columns_[x];
  const auto at = std::find(column.heldRedGreen.begin(), column.heldRedGreen.end(), column.best);
  const int redGreen = static_cast<int>(at - column.heldRedGreen.begin());
  return stateWithCost(x, column.best, redGreen << 4, 2);
}

void OptimalRowEncoder::sweepColumns() {
  for (int x = 1; x < kRowPixels; ++x) {
    const OptimalColumn& before = columns_[x - 1];
    OptimalColumn& now = columns_[x];
    const int32_t* er = now.cost[0];
    const int32_t* eg = now.cost[1];
    const int32_t* eb = now.cost[2];
    const int32_t leastRed = *std::min_element(er, er + 16);
    const int32_t leastGreen = *std::min_element(eg, eg + 16);
    const int32_t leastBlue = *std::min_element(eb, eb + 16);
    // The best cost of reaching a pair of held components by changing the
    // third from any state that had them: [held value].
    int32_t blueIntoGreen[16], blueIntoRed[16], redIntoGreen[16], redIntoBlue[16], greenIntoRed[16], greenIntoBlue[16];
    for (int a = 0; a < 16; ++a) {
      int32_t x1 = kUnreachableCost, x2 = kUnreachableCost, y1 = kUnreachableCost, y2 = kUnreachableCost,
              z1 = kUnreachableCost, z2 = kUnreachableCost;
      for (int v = 0; v < 16; ++v) {
        x1 = std::min(x1, eb[v] + before.heldGreenBlue[a * 16 + v]);  // a = green: red changed, blue now v
        x2 = std::min(x2, eb[v] + before.heldRedBlue[a * 16 + v]);    // a = red: green changed
        y1 = std::min(y1, er[v] + before.heldRedGreen[v * 16 + a]);   // a = green: blue changed, red now v
        y2 = std::min(y2, er[v] + before.heldRedBlue[v * 16 + a]);    // a = blue: green changed
        z1 = std::min(z1, eg[v] + before.heldRedGreen[a * 16 + v]);   // a = red: blue changed, green now v
        z2 = std::min(z2, eg[v] + before.heldGreenBlue[v * 16 + a]);  // a = blue: red changed
      }
      blueIntoGreen[a] = x1;
      blueIntoRed[a] = x2;
      redIntoGreen[a] = y1;
      redIntoBlue[a] = y2;
      greenIntoRed[a] = z1;
      greenIntoBlue[a] = z2;
    }
    int32_t least = kUnreachableCost;
    for (int a = 0; a < 16; ++a)
      for (int c = 0; c < 16; ++c) {
        // Red a and green c held, blue free: kept by a blue change, or
        // reached by a red or a green change with blue already what it is.
        now.heldRedGreen[a * 16 + c] =
            er[a] + eg[c] + std::min({before.heldRedGreen[a * 16 + c] + leastBlue, blueIntoGreen[c], blueIntoRed[a]});
        // Green a and blue c held.
        now.heldGreenBlue[a * 16 + c] =
            eg[a] + eb[c] + std::min({before.heldGreenBlue[a * 16 + c] + leastRed, redIntoGreen[a], redIntoBlue[c]});
        // Red a and blue c held.
        now.heldRedBlue[a * 16 + c] =
            er[a] + eb[c] + std::min({before.heldRedBlue[a * 16 + c] + leastGreen, greenIntoRed[a], greenIntoBlue[c]});
        least = std::min(least, now.heldRedGreen[a * 16 + c]);
      }
    least = std::min(least, lowerBaseColours(before, now));
    now.best = std::min(least, lowerFavoured(before, now));
  }
}

int64_t OptimalRowEncoder::encodeRow(const RgbRow& targets, HamRow& codes, const int16_t* favoured, int32_t bonus) {
  for (int x = 0; x < kRowPixels; ++x) {
    OptimalColumn& column = columns_[x];
    std::copy_n((*costs_)[0][targets[x].red].data(), 16, column.cost[0]);
    std::copy_n((*costs_)[1][targets[x].green].data(), 16, column.cost[1]);
    std::copy_n((*costs_)[2][targets[x].blue].data(), 16, column.cost[2]);
    column.favoured = -1;
    if (favoured && favoured[x] >= 0 && favoured[x] < 4096 && bonus > 0) {
      column.favourBonus = std::min(bonus, ownCost(column, favoured[x]));  // before it is favoured
      column.favoured = favoured[x];
    }
  }
  // Column 0: the base colours only.
  {
    OptimalColumn& first = columns_[0];
    first.heldRedGreen.fill(kUnreachableCost);
    first.heldGreenBlue.fill(kUnreachableCost);
    first.heldRedBlue.fill(kUnreachableCost);
    OptimalColumn none;
    none.best = 0;
    none.heldRedGreen.fill(kUnreachableCost);
    none.heldGreenBlue.fill(kUnreachableCost);
    none.heldRedBlue.fill(kUnreachableCost);
    const int32_t least = lowerBaseColours(none, first);
    first.best = std::min(least, lowerFavoured(none, first));
  }
  if (vector_) {
    sweepColumnsWithVectors(columns_.data(), kRowPixels);
  } else {
    sweepColumns();
  }

  // The walk back: a best last state, then at each column the move that
  // reached it and the state it came from.
  const int last = kRowPixels - 1;
  const int64_t total = columns_[last].best;
  int state = bestStateAt(last);
  for (int x = last; x > 0; --x) {
    const int32_t reach = stateCost(x, state) - ownCost(columns_[x], state);
    const OptimalColumn& before = columns_[x - 1];
    const int r = state >> 8, g = (state >> 4) & 15, b = state & 15;
    const int base = baseCodeOf(state);
    if (base >= 0 && before.best == reach) {
      codes[x] = static_cast<uint8_t>(base);
      state = bestStateAt(x - 1);
    } else if (before.heldRedGreen[r * 16 + g] == reach) {
      codes[x] = static_cast<uint8_t>(kModifyBlue + b);
      state = stateWithCost(x - 1, reach, state, 2);
    } else if (before.heldGreenBlue[g * 16 + b] == reach) {
      codes[x] = static_cast<uint8_t>(kModifyRed + r);
      state = stateWithCost(x - 1, reach, state, 0);
    } else {
      codes[x] = static_cast<uint8_t>(kModifyGreen + g);
      state = stateWithCost(x - 1, reach, state, 1);
    }
  }
  codes[0] = static_cast<uint8_t>(std::max(0, baseCodeOf(state)));
  return total;
}
