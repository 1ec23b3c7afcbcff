#ifndef AVI2TESSRA_CONSOLE_PROGRESSLINE_H_
#define AVI2TESSRA_CONSOLE_PROGRESSLINE_H_

#include <cstdint>
#include <string>

// The text of the progress line: frames written, out of `totalFrames` with a
// percentage when that is above 0, the picture time they make (mm:ss at
// `framesPerSecond`, "--:--" when that is 0 or below), the frames converted
// per second of `elapsedSeconds`, and at that speed the time left to the
// total.
std::string progressText(int32_t framesWritten, int32_t totalFrames, int16_t framesPerSecond, double elapsedSeconds);

// The closing line: frames written, their picture time, the output's size
// and name.
std::string summaryText(int32_t framesWritten, int16_t framesPerSecond, uint64_t outputBytes,
                        const std::string& outputName);

// A progress report that rewrites one line of a terminal in place. Shown only
// when `fd` is a terminal and the process is in its foreground; otherwise
// every call does nothing, so that logs and
// transcripts stay as they are. Cheap enough to call once per frame: the line
// is rewritten at most four times a second.
class ProgressLine {
 public:
  // `afterOpenLine`: the terminal's current line holds text of its own (a
  // question with no line end), so the first report goes on a new line.
  ProgressLine(int fd, int16_t framesPerSecond, int32_t totalFrames, bool afterOpenLine);

  void update(int32_t framesWritten);
  // Replaces the progress line with the summary and ends the line.
  void finish(int32_t framesWritten, uint64_t outputBytes, const std::string& outputName);
  // Replaces the progress line with `text` and ends the line.
  void finish(const std::string& text);

  // Whether the line is shown at all.
  bool shown() const { return shown_; }

 private:
  void show(const std::string& text);

  const int fd_;
  const bool shown_;
  const int16_t framesPerSecond_;
  const int32_t totalFrames_;
  int64_t startNanoseconds_ = 0;
  int64_t nextUpdateNanoseconds_ = 0;
  bool lineOpen_;
};

#endif  // AVI2TESSRA_CONSOLE_PROGRESSLINE_H_
