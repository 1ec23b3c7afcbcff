// tessra play: the file at its true speed in a window, with its sound, the
// picture paced by the sound clock.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "format/TessraReader.h"
#include "play/Player.h"
#include "play/SdlPlayback.h"
#include "tessra/CommandLine.h"
#include "tessra/Commands.h"

namespace {

// The help: how it plays, and the keys.
std::string playHelp(const std::vector<CommandOption>& options) {
  return usageLine("usage: tessra play FILE", options, "") +
         "\n"
         "Plays the file in a window (twice as large; resize it, or go full screen,\n"
         "for other whole multiples) at its true speed with its sound, the picture\n"
         "kept in step with the sound. Without a sound device it plays silently at\n"
         "the frame rate the sound implies. --loop plays it again from the start\n"
         "each time it ends.\n"
         "\n"
         "  space        pause and go on\n"
         "  left, right  one frame back or on while paused; 5 seconds while playing\n"
         "  down, up     a minute back or on\n"
         "  f            full screen, and back\n"
         "  q, close     quit\n";
}

// The keys, where people look for them: in the window's title.
constexpr char kKeysInTitle[] = "  (space pause, arrows seek, f full screen, q quit)";

// Ends the process with `status`, at once: the window and the sound device
// go with it. Closing the device waits for its thread, and the C library's
// exit flushes what the device's driver buffered, neither of which a device
// that no longer takes sound ever lets go; taking the window down by hand
// only gives the display a chance to complain of what is already gone.
[[noreturn]] void endPlaying(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

// The file opened for playing; a failure says why it cannot be played.
// `status` is what the run ends with once played: 1 for a file that is not
// sound, said here, whose whole records are played.
Status openForPlaying(const std::string& file, TessraReader& reader, const ReportList& problems, int& status) {
  if (Status opened = reader.open(file); !opened.ok()) return opened.prefixed(file);
  const TessraLayout& layout = reader.layout();
  if (!framesUsable(layout)) return Status::failure(file + ": " + problemText(problems.lines));
  status = problems.lines.empty() ? 0 : 1;
  if (status != 0) reportFailure(file + ": " + problemText(problems.lines) + "; its whole records are played");
  return Status();
}

}  // namespace

int runPlay(const std::vector<std::string>& arguments) {
  bool loop = false;
  // The help tells of the option with the keys.
  const std::vector<CommandOption> table = {{"loop", "", "", takeFlag(loop)}};
  CommandLine line = readCommandLine(arguments, table);
  if (line.help) return std::fputs(playHelp(table).c_str(), stdout), 0;
  if (!line.complaint.ok()) return reportCommandLineError("play", line.complaint);
  if (line.names.size() != 1) return std::fputs(playHelp(table).c_str(), stderr), 1;
  const std::string& file = line.names[0];
  ReportList problems;
  TessraReader reader(problems);
  int status = 0;
  if (Status opened = openForPlaying(file, reader, problems, status); !opened.ok()) return reportFailure(opened);
  // From here on every way out ends SDL with the process: endPlaying().
  SdlPlayback playback;
  if (Status opened = playback.open("tessra - " + file + kKeysInTitle, reader.layout()); !opened.ok()) {
    endPlaying(reportFailure(opened.prefixed("play")));
  }
  if (!playback.sound()) {
    std::fprintf(stderr,
                 "tessra: play: no sound device could be opened (%s); the picture plays at its true speed without "
                 "sound (SDL_AUDIODRIVER chooses another: pulseaudio, pipewire, alsa)\n",
                 printable(playback.soundStatus().words()).c_str());
  }
  Player player(file, reader, playback.screen(), playback.sound(), sdlMilliseconds(), loop);
  if (Status played = player.play(); !played.ok()) endPlaying(reportFailure(played));
  endPlaying(status);
}
