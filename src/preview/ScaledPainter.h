#ifndef AVI2TESSRA_PREVIEW_SCALEDPAINTER_H_
#define AVI2TESSRA_PREVIEW_SCALEDPAINTER_H_

#include <SDL.h>

#include <cstdint>

// The picture a window shows: 320 by 240 pixels, 0x00RRGGBB.
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;

// Paints rows [first, last) of `picture` into the window's own surface,
// of the top `shownRows` rows (1 to kPictureHeight) that make the picture
// shown: scaled up by the largest whole factor that fits them and centred,
// black around; with `whole`, the whole window. Drawing straight into the
// window surface needs no graphics driver, which would cost more to start
// than a short conversion takes. Call on the window's thread.
void paintRows(SDL_Window* window, const uint32_t* picture, int shownRows, int first, int last, bool whole);

// Keeps SDL from drawing window surfaces through OpenGL, which without a
// graphics card is the processor again, with threads of its own. Call before
// SDL_Init().
void paintWithoutGraphicsDriver();

#endif  // AVI2TESSRA_PREVIEW_SCALEDPAINTER_H_
