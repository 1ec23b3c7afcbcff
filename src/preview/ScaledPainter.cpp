/*
 * Paints the picture by writing enlarged pixels straight into SDL's window surface, then has SDL
 * show either the whole window or just the rows that changed. The scale and borders are worked out
 * anew from the surface's size on each call, so nothing is kept between paintings.
 */
#include "preview/ScaledPainter.h"

#include <algorithm>

void paintWithoutGraphicsDriver() { SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); }

void paintRows(SDL_Window* window, const uint32_t* picture, int shownRows, int first, int last, bool whole) {
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  // Pixels are written as 32-bit words below, so any other pixel size is left unpainted.
  if (!screen || screen->format->BytesPerPixel != 4) return;
  shownRows = std::clamp(shownRows, 1, kPictureHeight);
  // A 700 by 500 surface with 240 rows gives scale 2, left 30 and top 10. At 300 by 200 the scale
  // stays 1 and left and top become -10 and -20, so the picture's edges are cut off.
  const int scale = std::max(1, std::min(screen->w / kPictureWidth, screen->h / shownRows));
  const int left = (screen->w - kPictureWidth * scale) / 2;
  const int top = (screen->h - shownRows * scale) / 2;
  if (whole) {
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    first = 0;
    last = shownRows;
  }
  last = std::min(last, shownRows);
  if (first >= last) return;
  // 0x00RRGGBB is already the pixel value of the usual 32-bit screens.
  const bool native =
      screen->format->format == SDL_PIXELFORMAT_RGB888 || screen->format->format == SDL_PIXELFORMAT_ARGB8888;
  if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
  for (int y = first; y < last; ++y) {
    const uint32_t* source = picture + y * kPictureWidth;
    for (int repeat = 0; repeat < scale; ++repeat) {
      const int row = top + y * scale + repeat;
      if (row < 0 || row >= screen->h) continue;
      // The pitch counts bytes and may include padding, so the row is found on a byte pointer
      // before the cast.
      uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->pixels) + row * screen->pitch);
      for (int x = 0; x < kPictureWidth; ++x) {
        const uint32_t colour =
            native ? source[x] : SDL_MapRGB(screen->format, source[x] >> 16, (source[x] >> 8) & 0xFF, source[x] & 0xFF);
        for (int i = 0; i < scale; ++i) {
          const int column = left + x * scale + i;
          if (column >= 0 && column < screen->w) out[column] = colour;
        }
      }
    }
  }
  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  if (whole) {
    SDL_UpdateWindowSurface(window);
  } else {
    SDL_Rect changed{std::max(left, 0), std::max(top + first * scale, 0), std::min(kPictureWidth * scale, screen->w),
                     std::min((last - first) * scale, screen->h)};
    SDL_UpdateWindowSurfaceRects(window, &changed, 1);
  }
}
