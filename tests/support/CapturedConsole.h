#ifndef AVI2TESSRA_TESTS_SUPPORT_CAPTUREDCONSOLE_H_
#define AVI2TESSRA_TESTS_SUPPORT_CAPTUREDCONSOLE_H_

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "TestFiles.h"
#include "console/ConsoleDialogue.h"

// A console that reads nothing and keeps what is printed, for the readers'
// report lines.
class CapturedConsole {
 public:
  CapturedConsole()
      : inFd_(open(dir_.file("in").c_str(), O_RDONLY | O_CREAT, 0644)),
        outFd_(open(dir_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)),
        console_(inFd_, outFd_) {}
  ~CapturedConsole() {
    close(inFd_);
    close(outFd_);
  }
  ConsoleDialogue& console() { return console_; }
  std::string printed() const { return readText(dir_.file("out")); }

 private:
  ScratchDir dir_;
  int inFd_;
  int outFd_;
  ConsoleDialogue console_;
};

#endif  // AVI2TESSRA_TESTS_SUPPORT_CAPTUREDCONSOLE_H_
