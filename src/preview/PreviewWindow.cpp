#include "preview/PreviewWindow.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "preview/KeyTranslation.h"
#include "preview/ScaledPainter.h"

namespace {

constexpr int kScale = 2;
constexpr auto kPaintInterval = std::chrono::milliseconds(16);
// The window whose display connection a fatal X error reports lost.
PreviewWindow* windowOfDisplay = nullptr;

// Called on the main thread from inside a windowing call that can never
// complete. Returning would let the X library end the process; instead the
// conversion goes on without the window and this thread waits for its end.
extern "C" int onDisplayLost(Display*) {
  if (windowOfDisplay) windowOfDisplay->displayLost();
  for (;;) pause();
}

}  // namespace

struct PreviewWindow::Sdl {
  SDL_Window* window = nullptr;
  // The picture as last painted, 320 by 240.
  std::vector<uint32_t> picture = std::vector<uint32_t>(PreviewSurface::kWidth * PreviewSurface::kHeight, 0);
  bool repaintAll = true;
};

bool displayNamed() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

PreviewWindow::PreviewWindow(std::string title, PreviewSurface& surface, KeyQueue& keys, WindowState& state)
    : title_(std::move(title)), surface_(surface), keys_(keys), state_(state) {}

// Out of line, where Sdl is complete.
PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::displayLost() {
  state_.set(WindowState::kFailed);
  static const char kMessage[] = "the preview window's display was lost; the conversion goes on without it\n";
  ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
}

void PreviewWindow::runEventLoop() {
#ifdef __linux__
  // The preview sets no pace: when the two compete for a processor the
  // conversion goes first. On Linux a nice value belongs to one thread.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
  // Connecting to the display takes longer than a short conversion: it is
  // done while the dialogue runs, and shows nothing until a window opens.
  const bool videoReady = displayNamed() && startVideo();
  shownRows_ = state_.waitForOpenRequest();
  const bool opened = videoReady && createWindow();
  state_.set(opened ? WindowState::kOpen : WindowState::kFailed);
  if (opened) serveWindow();
  // Nothing more to show: wait for the conversion to end the process.
  for (;;) pause();
}

bool PreviewWindow::startVideo() {
  // The converter handles its own signals, and closing the window must not
  // end anything. Drawing straight into the window needs no graphics driver.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Only the display named in the environment will do: a failed connection
  // must neither probe others (printing complaints) nor end up in SDL's
  // invisible "offscreen" driver.
  if (!std::getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (!std::getenv("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
  // Set first: the display may go away while the connection is being made.
  windowOfDisplay = this;
  XSetIOErrorHandler(onDisplayLost);
  paintWithoutGraphicsDriver();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (driver == "x11" || driver == "wayland") return true;
  SDL_Quit();
  return false;
}

bool PreviewWindow::createWindow() {
  sdl_ = std::make_unique<Sdl>();
  sdl_->window =
      SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, PreviewSurface::kWidth * kScale,
                       PreviewSurface::kHeight * kScale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (!sdl_->window || !SDL_GetWindowSurface(sdl_->window)) {
    destroyWindow();
    return false;
  }
  SDL_SetWindowMinimumSize(sdl_->window, PreviewSurface::kWidth, PreviewSurface::kHeight);
  paintRows(sdl_->window, sdl_->picture.data(), shownRows_, 0, 0, true);
  SDL_StartTextInput();
  SDL_RaiseWindow(sdl_->window);
  SDL_SetWindowInputFocus(sdl_->window);
  return true;
}

void PreviewWindow::serveWindow() {
  using Clock = std::chrono::steady_clock;
  Sdl& sdl = *sdl_;
  auto nextPaint = Clock::now();
  for (;;) {
    // Rounded up: a wait rounded down to 0 would return at once, again and
    // again, until the time had come.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextPaint - Clock::now());
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, std::max(1, static_cast<int>(wait.count())))) {
      do {
        switch (event.type) {
          case SDL_TEXTINPUT:
            for (const std::string& key : keyTextsForTextInput(event.text.text)) keys_.push(key);
            break;
          case SDL_KEYDOWN: {
            const SDL_Keysym& key = event.key.keysym;
            const std::string text = keyTextForKeyDown(key.sym, key.mod, key.scancode);
            if (!text.empty()) keys_.push(text);
            break;
          }
          case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) keys_.push(kCloseRequestText);
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
              sdl.repaintAll = true;
            }
            break;
          default: break;
        }
      } while (SDL_PollEvent(&event));
    }
    if (Clock::now() < nextPaint) continue;
    nextPaint = Clock::now() + kPaintInterval;

    PreviewSurface::RowRange rows = surface_.copyChangedRows(sdl.picture.data());
    if (rows.first == rows.last && !sdl.repaintAll) continue;
    paintRows(sdl.window, sdl.picture.data(), shownRows_, rows.first, rows.last, sdl.repaintAll);
    sdl.repaintAll = false;
  }
}

void PreviewWindow::destroyWindow() {
  if (sdl_->window) SDL_DestroyWindow(sdl_->window);
  sdl_.reset();
}
