#ifndef AVI2TESSRA_CORE_WHOLEOUTPUT_H_
#define AVI2TESSRA_CORE_WHOLEOUTPUT_H_

#include <string>

#include "core/Status.h"

// One output file of a command that makes a file and then ends (a picture,
// a sound file, a movie), which never destroys what stands under the name:
//
// - A regular file, or a name not yet taken, gets a new file beside it
//   (makeFileBeside()) that takes the name only at finish(true), keeping the
//   old file's permissions; a signal that ends the process removes it, or
//   puts it in place once markKeepable() said it is whole (PendingOutput).
// - A FIFO or a character device, and "-" (standard output, where the user
//   names it), is written into as it stands (streams()): nothing is removed
//   or replaced.
// - Anything else (a directory, a block device, a socket) is refused.
//
// A symbolic link the user named is followed to the file it names, as a
// shell's redirection follows it; one the program met inside a folder of its
// own making (Link::kReplace) is replaced, never followed, so that a planted
// link cannot make the program write elsewhere.
class WholeOutput {
 public:
  enum class Link { kFollow, kReplace };

  WholeOutput() = default;
  // Removes the new file unless it was put in place.
  ~WholeOutput();
  WholeOutput(const WholeOutput&) = delete;
  WholeOutput& operator=(const WholeOutput&) = delete;

  // Gets `path` ready for writing; nothing under the name is changed yet.
  // A failure says why it cannot be written (the C library's words, or the
  // kind of file refused).
  Status open(const std::string& path, Link link);
  // The descriptor to write to, closed on exec; -1 before open().
  int fd() const { return fd_; }
  // True when the output is written into as it stands (no seeking back).
  bool streams() const { return streams_; }
  // The name written to: the new file, or the output itself when it streams.
  const std::string& writtenPath() const { return streams_ ? path_ : newPath_; }

  // Whether a signal that ends the process puts the new file in place
  // (it holds something whole) or removes it, as until first said.
  void markKeepable(bool keepable);
  // Closes the file; with `keep`, the new file takes the output's name,
  // otherwise it is removed and the old output stays. A failure says why
  // closing or renaming failed (the new file is then removed).
  Status finish(bool keep);

 private:
  std::string path_;     // the output's name as given
  std::string target_;   // the file replaced: path_, or where a link leads
  std::string newPath_;  // the new file beside it, when not streaming
  int fd_ = -1;
  int slot_ = -1;  // PendingOutput slot of the new file
  bool streams_ = false;
};

#endif  // AVI2TESSRA_CORE_WHOLEOUTPUT_H_
