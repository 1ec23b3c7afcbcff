/*
 * Takes bytes from a FIFO in scripted amounts, so that a test can control when the writer finds it
 * full. The thread works through the script, then idles until the drain flag makes it read to end
 * of file. The atomics carry the flag to the thread and its progress back to the test.
 */
#include "ScriptedFifoReader.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

ScriptedFifoReader::ScriptedFifoReader(const std::string& fifo, std::vector<int64_t> reads) : reads_(std::move(reads)) {
  for (int64_t size : reads_) scripted_ += size;
  thread_ = std::thread(&ScriptedFifoReader::readLoop, this, fifo);
}

ScriptedFifoReader::~ScriptedFifoReader() {
  if (thread_.joinable()) drainToTheEnd();
}

int ScriptedFifoReader::unread() const {
  int count = 0;
  const int fd = fd_;
  return fd >= 0 && ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

void ScriptedFifoReader::drainToTheEnd() {
  drain_ = true;
  thread_.join();
}

void ScriptedFifoReader::readLoop(std::string fifo) {
  const int fd = open(fifo.c_str(), O_RDONLY);
  fd_ = fd;
  std::vector<char> buffer(1 << 16);
  size_t next = 0;
  int64_t readNow = 0;  // of the read under way
  for (;;) {
    int64_t want = 0;
    if (drain_) {
      want = static_cast<int64_t>(buffer.size());
    } else if (next < reads_.size()) {
      // What is left of the current step: a step of 100000 bytes asks for at most the buffer's
      // 65536, then for the remaining 34464.
      want = reads_[next] - readNow;
    }
    if (want <= 0) {
      // Nothing to take until the test says so.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    const ssize_t got = read(fd, buffer.data(), static_cast<size_t>(std::min<int64_t>(want, buffer.size())));
    // End of file comes when the last writer closes.
    if (got <= 0) break;
    received_ += got;
    readNow += got;
    if (!drain_ && readNow == reads_[next]) ++next, readNow = 0;
  }
  close(fd);
}
