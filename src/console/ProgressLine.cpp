/*
 * Builds the text of a conversion's progress and keeps it on one terminal line. The constructor
 * starts the clock, update() passes progressText() on to show() when a report is due, and both
 * forms of finish() hand show() a closing text whose trailing line feed ends the line.
 */
#include "console/ProgressLine.h"

#include <termios.h>
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "core/CoarseClock.h"

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int64_t kUpdateInterval = kNanosecondsPerSecond / 4;

// Minutes are not carried into hours: 90000 frames at 15 per second are 6000 seconds, shown as
// "100:00".
std::string pictureTime(int32_t frames, int16_t framesPerSecond) {
  if (framesPerSecond <= 0) return "--:--";
  const int64_t seconds = int64_t{frames} / framesPerSecond;
  char text[32];
  std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64, seconds / 60, seconds % 60);
  return text;
}

}  // namespace

std::string progressText(int32_t framesWritten, int32_t totalFrames, int16_t framesPerSecond, double elapsedSeconds) {
  char text[128];
  std::string line = std::to_string(framesWritten);
  if (totalFrames > 0) {
    // Widened before multiplying, since a count above 21474836 times 100 would overflow 32 bits.
    // The division rounds down, so 199 of 200 frames show 99%.
    std::snprintf(text, sizeof text, " / %" PRId32 " frames (%d%%)", totalFrames,
                  static_cast<int>(int64_t{framesWritten} * 100 / totalFrames));
    line += text;
  } else {
    line += " frames";
  }
  line += "  " + pictureTime(framesWritten, framesPerSecond);
  const double rate = elapsedSeconds > 0 ? framesWritten / elapsedSeconds : 0;
  std::snprintf(text, sizeof text, "  %.0f frames/s", rate);
  line += text;
  // A rate of zero would divide by zero here. With 100 of 400 frames written in 10 seconds, the
  // rate is 10 and "00:30 left" is added.
  if (totalFrames > framesWritten && rate > 0) {
    const int64_t left = std::llround((totalFrames - framesWritten) / rate);
    std::snprintf(text, sizeof text, "  %02" PRId64 ":%02" PRId64 " left", left / 60, left % 60);
    line += text;
  }
  return line;
}

std::string summaryText(int32_t framesWritten, int16_t framesPerSecond, uint64_t outputBytes,
                        const std::string& outputName) {
  return std::to_string(framesWritten) + (framesWritten == 1 ? " frame (" : " frames (") +
         pictureTime(framesWritten, framesPerSecond) + "), " + std::to_string(outputBytes) + " bytes written to " +
         outputName;
}

ProgressLine::ProgressLine(int fd, int16_t framesPerSecond, int32_t totalFrames, bool afterOpenLine)
    : fd_(fd),
      shown_(isatty(fd) == 1),
      framesPerSecond_(framesPerSecond),
      totalFrames_(totalFrames),
      lineOpen_(afterOpenLine) {
  if (!shown_) return;
  startNanoseconds_ = coarseNanoseconds();
  nextUpdateNanoseconds_ = startNanoseconds_ + kUpdateInterval;
}

void ProgressLine::update(int32_t framesWritten) {
  if (!shown_) return;
  const int64_t now = coarseNanoseconds();
  if (now < nextUpdateNanoseconds_) return;
  // Counted from now rather than from the missed due time, so a long gap between calls is not
  // followed by a burst of reports.
  nextUpdateNanoseconds_ = now + kUpdateInterval;
  const double elapsed = static_cast<double>(now - startNanoseconds_) / kNanosecondsPerSecond;
  show(progressText(framesWritten, totalFrames_, framesPerSecond_, elapsed));
}

void ProgressLine::finish(int32_t framesWritten, uint64_t outputBytes, const std::string& outputName) {
  if (!shown_) return;
  show(summaryText(framesWritten, framesPerSecond_, outputBytes, outputName) + "\n");
}

void ProgressLine::finish(const std::string& text) {
  if (shown_) show(text + "\n");
}

// `text` must not be empty, as its last character is read; only what precedes its first line feed
// is shown.
void ProgressLine::show(const std::string& text) {
  // A run sent to the background leaves the terminal to whatever is in front.
  if (tcgetpgrp(fd_) != getpgrp()) return;
  // Back to the line's start, the new text, then clear what an older and
  // longer text left behind.
  const std::string line =
      (lineOpen_ ? "\r\n" : "\r") + text.substr(0, text.find('\n')) + "\033[K" + (text.back() == '\n' ? "\n" : "");
  // Cleared only past the foreground check, so a report skipped in the background leaves the new
  // line for the first one shown.
  lineOpen_ = false;
  // A report that cannot be shown is no reason to stop the conversion.
  ssize_t ignored = ::write(fd_, line.data(), line.size());
  (void)ignored;
}
