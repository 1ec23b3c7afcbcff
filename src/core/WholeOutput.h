#ifndef AVI2TESSRA_CORE_WHOLEOUTPUT_H_
#define AVI2TESSRA_CORE_WHOLEOUTPUT_H_

#include <string>
#include <utility>

#include "core/Status.h"

// What came of opening an output: its Status, and, when it was the output's
// folder that took no new file (read-only, full), that folder, which each
// front end says in its own words. A caller that needs only the Status
// takes it as one.
class [[nodiscard]] OpenStatus : public Status {
 public:
  // Any other outcome: the output itself could not be written, or nothing
  // is wrong. Implicit, so that a Status is returned as one.
  OpenStatus(Status status) : Status(std::move(status)) {}
  // `folder` took no new file, for the C library's reason `why`; a failure
  // of kind kRefused.
  static OpenStatus folderRefused(const std::string& folder, const Status& why) {
    OpenStatus refused(Status::refused(why.words()));
    refused.folder_ = folder;
    return refused;
  }
  // The folder that took no new file; empty unless folderRefused() made
  // this.
  const std::string& refusingFolder() const { return folder_; }

 private:
  std::string folder_;
};

// How every command writes an output name, so that none destroys what stands
// under it:
//
// - A regular file, or a name not yet taken, gets a new file beside it
//   (makeFileBeside()) that takes the name only at finish(true), keeping the
//   old file's mode and owner (the owner where the process may give it); a
//   signal that ends the process removes it, or puts it in place once
//   markKeepable() said it is whole (PendingOutput).
// - A FIFO or a character device, and "-" (standard output, where the user
//   names it), is written into as it stands (streams()): nothing is removed
//   or replaced. A FIFO is opened once it has a reader, waited for.
// - Anything else (a directory, a block device, a socket) is refused.
//
// A symbolic link the user named is followed to the file it names, as a
// shell's redirection follows it; one that leads nowhere is replaced as a
// new name would be made. One the program met inside a folder of its own
// making (Link::kReplace) is replaced, never followed, so that a planted link
// cannot make the program write elsewhere.
class WholeOutput {
 public:
  enum class Link { kFollow, kReplace };

  WholeOutput() = default;
  // Removes the new file unless it was put in place.
  ~WholeOutput();
  WholeOutput(const WholeOutput&) = delete;
  WholeOutput& operator=(const WholeOutput&) = delete;

  // Whether `path` would be written into as it stands: "-" followed, or a
  // FIFO or a character device (through a link followed). Nothing is opened.
  static bool wouldStream(const std::string& path, Link link);

  // Gets `path` ready for writing; nothing under the name is changed yet.
  // A failure says why it cannot be written (the C library's words, or the
  // kind of file refused), and names the folder when it was the folder that
  // took no new file.
  OpenStatus open(const std::string& path, Link link);
  bool isOpen() const { return fd_ >= 0; }
  // The descriptor to write to, closed on exec; -1 before open() and after
  // close().
  int fd() const { return fd_; }
  // True when the output is written into as it stands (no seeking back).
  bool streams() const { return streams_; }
  // True when a new file beside the output takes its name at finish(true).
  bool replaces() const { return !newPath_.empty(); }
  // The name written to: the new file, or the output itself when it streams.
  const std::string& writtenPath() const { return streams_ ? path_ : newPath_; }

  // Whether a signal that ends the process puts the new file in place
  // (it holds something whole) or removes it, as until first said.
  void markKeepable(bool keepable);
  // Closes the descriptor, before finish() for a caller that must know
  // whether closing failed; a failure says why.
  Status close();
  // Closes the file if still open; with `keep`, the new file takes the
  // output's name, otherwise it is removed and the old output stays. A
  // failure says why closing (with `keep`) or renaming failed (the new file
  // is then removed).
  Status finish(bool keep);

 private:
  std::string path_;     // the output's name as given
  std::string target_;   // the file replaced: path_, or the file a link leads to
  std::string newPath_;  // the new file beside it, when not streaming
  int fd_ = -1;
  int slot_ = -1;  // PendingOutput slot of the new file
  bool streams_ = false;
};

#endif  // AVI2TESSRA_CORE_WHOLEOUTPUT_H_
