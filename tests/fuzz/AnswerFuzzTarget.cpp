#include <sys/mman.h>
#include <unistd.h>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "console/ConsoleDialogue.h"

int fuzzAnswerInput(const uint8_t* data, size_t size) {
  // Piped standard input: a file that is not a terminal.
  int input = memfd_create("answers", 0);
  FUZZ_CHECK(input >= 0);
  for (size_t done = 0; done < size;) {
    ssize_t written = write(input, data + done, size - done);
    FUZZ_CHECK(written > 0);
    done += static_cast<size_t>(written);
  }
  lseek(input, 0, SEEK_SET);
  {
    ConsoleDialogue console(input, discardingSink().fd);
    FUZZ_CHECK(!console.interactive());
    // Every answer but the ones at the end of the input takes at least one
    // byte, so this many answers always reach the end.
    for (size_t answers = 0; answers <= size; ++answers) {
      std::string answer = console.readAnswer();
      FUZZ_CHECK(answer.size() <= ConsoleDialogue::kMaxAnswer);
      FUZZ_CHECK(answer.find_first_of("\r\n") == std::string::npos);
      if (console.inputExhausted()) break;
    }
    FUZZ_CHECK(console.inputExhausted());
    FUZZ_CHECK(console.readAnswer().empty());
  }
  close(input);
  return 0;
}

#ifdef AVI2TESSRA_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzAnswerInput(data, size); }
#endif
