#ifndef AVI2TESSRA_TESTS_SUPPORT_SCRIPTEDFIFOREADER_H_
#define AVI2TESSRA_TESTS_SUPPORT_SCRIPTEDFIFOREADER_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// The reader of a FIFO, on a thread of its own: it opens the FIFO, reads
// `reads` bytes in that order (each perhaps in several reads), then takes
// nothing more until drain(), after which it reads to the end.
class ScriptedFifoReader {
 public:
  ScriptedFifoReader(const std::string& fifo, std::vector<int64_t> reads);
  // Drains and joins, if the test has not.
  ~ScriptedFifoReader();
  ScriptedFifoReader(const ScriptedFifoReader&) = delete;
  ScriptedFifoReader& operator=(const ScriptedFifoReader&) = delete;

  // The bytes its script reads before it stops taking any.
  int64_t scripted() const { return scripted_; }
  int64_t received() const { return received_; }
  // Bytes waiting in the FIFO, unread; 0 before it is open.
  int unread() const;
  // Reads everything from now on, to the end, and waits for that end.
  void drainToTheEnd();

 private:
  void readLoop(std::string fifo);

  const std::vector<int64_t> reads_;
  int64_t scripted_ = 0;
  std::atomic<bool> drain_{false};
  std::atomic<int64_t> received_{0};
  std::atomic<int> fd_{-1};
  std::thread thread_;
};

#endif  // AVI2TESSRA_TESTS_SUPPORT_SCRIPTEDFIFOREADER_H_
