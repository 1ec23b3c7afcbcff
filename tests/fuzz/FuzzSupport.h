#ifndef AVI2TESSRA_TESTS_FUZZ_FUZZSUPPORT_H_
#define AVI2TESSRA_TESTS_FUZZ_FUZZSUPPORT_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

// Stops the run loudly when a promise is broken, in release builds too.
#define FUZZ_CHECK(condition)       \
  do {                              \
    if (!(condition)) std::abort(); \
  } while (0)

// A standard input with nothing in it: a pipe whose writing end is closed.
inline int emptyInput() {
  static const int fd = [] {
    int ends[2];
    FUZZ_CHECK(pipe(ends) == 0);
    close(ends[1]);
    return ends[0];
  }();
  return fd;
}

// Where the harnesses' report lines and frames go: a FIFO in a folder of
// their own, read and thrown away by a thread of its own, so that nothing
// fuzzing writes is kept however long it runs. `path` for what opens a file
// by name, `fd` for what writes to a descriptor. The folder goes at exit.
struct DiscardingSink {
  std::string folder, path;
  int fd = -1;
};

inline const DiscardingSink& discardingSink() {
  static const DiscardingSink sink = [] {
    DiscardingSink made;
    char folder[] = "/tmp/avi2tessra-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(folder) != nullptr);
    made.folder = folder;
    made.path = made.folder + "/sink";
    FUZZ_CHECK(mkfifo(made.path.c_str(), 0600) == 0);
    // The reading end first, without waiting for a writer, so that opening
    // the writing end does not wait either.
    const int reading = open(made.path.c_str(), O_RDONLY | O_NONBLOCK);
    FUZZ_CHECK(reading >= 0);
    made.fd = open(made.path.c_str(), O_WRONLY);
    FUZZ_CHECK(made.fd >= 0);
    FUZZ_CHECK(fcntl(reading, F_SETFL, 0) == 0);
    std::thread([reading] {
      char thrown[65536];
      for (;;) {
        const ssize_t got = read(reading, thrown, sizeof thrown);
        if (got == 0 || (got < 0 && errno != EINTR)) return;
      }
    }).detach();
    return made;
  }();
  static const bool removedAtExit = std::atexit([] {
    std::remove(discardingSink().path.c_str());
    std::remove(discardingSink().folder.c_str());
  }) == 0;
  (void)removedAtExit;
  return sink;
}

#endif  // AVI2TESSRA_TESTS_FUZZ_FUZZSUPPORT_H_
