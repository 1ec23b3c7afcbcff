#include "ham/OptimalRowEncoder.h"

#include <algorithm>
#include <climits>

#include "core/ByteOrder.h"
#include "ham/BaseColourTable.h"

namespace {

// Above any real cost, and safe to add a pixel's cost to.
constexpr int32_t kUnreachable = INT32_MAX / 4;

// The code 0 to 15 whose base colour is (r, g, b), or -1.
int baseCodeOf(int r, int g, int b) {
  for (int i = 0; i < 16; ++i) {
    const HamColour c = kBaseColourTable[i];
    if (c.red == r && c.green == g && c.blue == b) return i;
  }
  return -1;
}

}  // namespace

void rgbTargetsOf(const SourceRow& row, RgbRow& targets) {
  // Each 5-bit component stretched to 8 bits: 31 is 255.
  auto expand = [](int v) { return static_cast<uint8_t>((v * 255 + 15) / 31); };
  for (int x = 0; x < kRowPixels; ++x) {
    const uint16_t word = littleEndian16(&row[2 * x]);
    targets[x] = RgbPixel{expand(word >> 10 & 31), expand(word >> 5 & 31), expand(word & 31)};
  }
}

OptimalRowEncoder::OptimalRowEncoder(ErrorWeights weights) : weights_(weights), columns_(kRowPixels) {}

void OptimalRowEncoder::componentCosts(const RgbPixel& target, int32_t (&cost)[3][16]) const {
  for (int v = 0; v < 16; ++v) {
    const int32_t dr = target.red - 17 * v, dg = target.green - 17 * v, db = target.blue - 17 * v;
    cost[0][v] = weights_.red * dr * dr;
    cost[1][v] = weights_.green * dg * dg;
    cost[2][v] = weights_.blue * db * db;
  }
}

int32_t OptimalRowEncoder::stateCost(const RgbRow& targets, int x, int r, int g, int b) const {
  int32_t cost[3][16];
  componentCosts(targets[x], cost);
  const int32_t own = cost[0][r] + cost[1][g] + cost[2][b];
  if (x == 0) return baseCodeOf(r, g, b) >= 0 ? own : kUnreachable;
  const Column& before = columns_[x - 1];
  int32_t reach =
      std::min({before.heldRedGreen[r * 16 + g], before.heldGreenBlue[g * 16 + b], before.heldRedBlue[r * 16 + b]});
  if (baseCodeOf(r, g, b) >= 0) reach = std::min(reach, before.best);
  return own + reach;
}

HamColour OptimalRowEncoder::stateWithCost(const RgbRow& targets, int x, int32_t cost, HamColour kept, int free) const {
  for (int v = 0; v < 16; ++v) {
    HamColour state = kept;
    (free == 0 ? state.red : free == 1 ? state.green : state.blue) = static_cast<uint8_t>(v);
    if (stateCost(targets, x, state.red, state.green, state.blue) == cost) return state;
  }
  return kept;  // not reached: a table holds only costs some state has
}

HamColour OptimalRowEncoder::bestStateAt(const RgbRow& targets, int x) const {
  // The red and green of a best state are where its table is least.
  const Column& column = columns_[x];
  const auto at = std::find(column.heldRedGreen.begin(), column.heldRedGreen.end(), column.best);
  const int r = static_cast<int>(at - column.heldRedGreen.begin()) / 16;
  const int g = static_cast<int>(at - column.heldRedGreen.begin()) % 16;
  return stateWithCost(targets, x, column.best, HamColour{static_cast<uint8_t>(r), static_cast<uint8_t>(g), 0}, 2);
}

int64_t OptimalRowEncoder::encodeRow(const RgbRow& targets, HamRow& codes) {
  int32_t cost[3][16];
  // Column 0: the base colours only.
  {
    Column& first = columns_[0];
    first.heldRedGreen.fill(kUnreachable);
    first.heldGreenBlue.fill(kUnreachable);
    first.heldRedBlue.fill(kUnreachable);
    componentCosts(targets[0], cost);
    first.best = kUnreachable;
    for (const HamColour& s : kBaseColourTable) {
      const int32_t c = cost[0][s.red] + cost[1][s.green] + cost[2][s.blue];
      int32_t& rg = first.heldRedGreen[s.red * 16 + s.green];
      int32_t& gb = first.heldGreenBlue[s.green * 16 + s.blue];
      int32_t& rb = first.heldRedBlue[s.red * 16 + s.blue];
      rg = std::min(rg, c);
      gb = std::min(gb, c);
      rb = std::min(rb, c);
      first.best = std::min(first.best, c);
    }
  }
  for (int x = 1; x < kRowPixels; ++x) {
    const Column& before = columns_[x - 1];
    Column& now = columns_[x];
    componentCosts(targets[x], cost);
    const int32_t* er = cost[0];
    const int32_t* eg = cost[1];
    const int32_t* eb = cost[2];
    const int32_t leastRed = *std::min_element(er, er + 16);
    const int32_t leastGreen = *std::min_element(eg, eg + 16);
    const int32_t leastBlue = *std::min_element(eb, eb + 16);
    // The best cost of reaching a pair of held components by changing the
    // third from any state that had them: [held value].
    int32_t blueIntoGreen[16], blueIntoRed[16], redIntoGreen[16], redIntoBlue[16], greenIntoRed[16], greenIntoBlue[16];
    for (int a = 0; a < 16; ++a) {
      int32_t x1 = kUnreachable, x2 = kUnreachable, y1 = kUnreachable, y2 = kUnreachable, z1 = kUnreachable,
              z2 = kUnreachable;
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
    int32_t best = kUnreachable;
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
        best = std::min(best, now.heldRedGreen[a * 16 + c]);
      }
    // A base colour is reachable from any state.
    for (const HamColour& s : kBaseColourTable) {
      const int32_t c = cost[0][s.red] + cost[1][s.green] + cost[2][s.blue] + before.best;
      int32_t& rg = now.heldRedGreen[s.red * 16 + s.green];
      rg = std::min(rg, c);
      now.heldGreenBlue[s.green * 16 + s.blue] = std::min(now.heldGreenBlue[s.green * 16 + s.blue], c);
      now.heldRedBlue[s.red * 16 + s.blue] = std::min(now.heldRedBlue[s.red * 16 + s.blue], c);
      best = std::min(best, rg);
    }
    now.best = best;
  }

  // The walk back: a best last state, then at each column the move that
  // reached it and the state it came from.
  const int last = kRowPixels - 1;
  const int64_t total = columns_[last].best;
  HamColour state = bestStateAt(targets, last);
  for (int x = last; x > 0; --x) {
    componentCosts(targets[x], cost);
    const int32_t reach = stateCost(targets, x, state.red, state.green, state.blue) - cost[0][state.red] -
                          cost[1][state.green] - cost[2][state.blue];
    const Column& before = columns_[x - 1];
    const int r = state.red, g = state.green, b = state.blue;
    const int base = baseCodeOf(r, g, b);
    if (base >= 0 && before.best == reach) {
      codes[x] = static_cast<uint8_t>(base);
      state = bestStateAt(targets, x - 1);
    } else if (before.heldRedGreen[r * 16 + g] == reach) {
      codes[x] = static_cast<uint8_t>(kModifyBlue + b);
      state = stateWithCost(targets, x - 1, reach, state, 2);
    } else if (before.heldGreenBlue[g * 16 + b] == reach) {
      codes[x] = static_cast<uint8_t>(kModifyRed + r);
      state = stateWithCost(targets, x - 1, reach, state, 0);
    } else {
      codes[x] = static_cast<uint8_t>(kModifyGreen + g);
      state = stateWithCost(targets, x - 1, reach, state, 1);
    }
  }
  codes[0] = static_cast<uint8_t>(std::max(0, baseCodeOf(state.red, state.green, state.blue)));
  return total;
}
