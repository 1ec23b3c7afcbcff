/*
 * Drives a ConsoleDialogue through the two descriptors it is given, one read for answers and one
 * written with texts. With a file or pipe as input, the answers are cut out of the stream one call
 * after another and nothing is printed for them. With a pseudo-terminal as input, each question
 * shows a "? " marker, and the tests play both keyboard and screen from the master side. What is
 * left of the input after one answer matters to the next, so the order of the calls is part of
 * what is checked.
 */
#include "console/ConsoleDialogue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"

namespace {

// A console whose input is a file holding `input` and whose output is a file.
class FileConsole {
 public:
  // The whole input is on disk before it is opened for reading, so a read past the last answer
  // meets the end of the file instead of waiting.
  explicit FileConsole(const std::string& input) {
    writeBytes(dir_.file("in"), std::vector<uint8_t>(input.begin(), input.end()));
    inFd_ = open(dir_.file("in").c_str(), O_RDONLY);
    outFd_ = open(dir_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    console_ = std::make_unique<ConsoleDialogue>(inFd_, outFd_);
  }
  // Both descriptors are closed here, while console_ still exists; the members go afterwards in
  // reverse order, the scratch folder last.
  ~FileConsole() {
    close(inFd_);
    close(outFd_);
  }
  ConsoleDialogue& console() { return *console_; }
  // Reads the file by name while outFd_ is still open, so a text shows up here only if the
  // dialogue has already written it out and holds nothing back.
  std::string output() const { return readText(dir_.file("out")); }

 private:
  ScratchDir dir_;
  int inFd_ = -1;
  int outFd_ = -1;
  std::unique_ptr<ConsoleDialogue> console_;
};

TEST(ConsoleDialogueTest, NumbersCarryASignPlaceAndALineEnd) {
  // The sign has a place of its own: 25 prints a space there, -7 a minus. INT32_MIN is the edge
  // case, as its positive counterpart does not fit in an int32_t.
  const struct {
    int32_t value;
    const char* printed;
  } cases[] = {
      {25, " 25\r\n"},
      {0, " 0\r\n"},
      {-7, "-7\r\n"},
      {-32768, "-32768\r\n"},
      {2147483647, " 2147483647\r\n"},
      {INT32_MIN, "-2147483648\r\n"},
  };
  for (const auto& c : cases) {
    FileConsole file("");
    file.console().printNumber(c.value);
    EXPECT_EQ(file.output(), c.printed) << c.value;
  }
}

TEST(ConsoleDialogueTest, TextsAreWrittenInCallOrder) {
  FileConsole file("");
  file.console().printText("Frames: ", false);
  // The number brings its own sign place and line end, hence two spaces after the colon; the empty
  // text that follows adds a bare line end, which makes the blank line.
  file.console().printNumber(250);
  file.console().printText("", true);
  file.console().printText("bit depth: ", false);
  EXPECT_EQ(file.output(), "Frames:  250\r\n\r\nbit depth: ");
}

TEST(ConsoleDialogueTest, PipedAnswersAreCutByTheRules) {
  // Commas, CR, LF and CR LF each end one answer. Blanks before an answer are dropped, those after
  // an unquoted one kept. A quote counts only as the first character: it shields commas up to the
  // closing quote or the line end. Blanks and one separator after the closing quote go with it,
  // but other text there starts a new answer, as in "q"rest. Past the end of the input, answers
  // are empty: "\r\n\n" gives two empty lines and then one more empty answer.
  const struct {
    const char* input;
    std::vector<std::string> answers;
  } cases[] = {
      {"n\n", {"n", ""}},
      {"   \t n\n", {"n"}},
      {"\"n\"\n", {"n"}},
      {"n,more text\n", {"n", "more text"}},
      {"no\nn \n", {"no", "n "}},
      {"y,sound.wav\nout.tes,n\n", {"y", "sound.wav", "out.tes", "n"}},
      {"a\rb\r\nc\nd", {"a", "b", "c", "d", ""}},
      {"\r\n\n", {"", "", ""}},
      {"\"a, b\"  , c\n", {"a, b", "c"}},
      {"\"a, b\"\r\nnext\n", {"a, b", "next"}},
      {"\"open, quote\nnext\n", {"open, quote", "next"}},
      {"\"q\"rest\n", {"q", "rest"}},
      {"x\"y\"\n", {"x\"y\""}},
      {"name.wav  \n", {"name.wav  "}},
      {"my file,x.wav\n", {"my file", "x.wav"}},
      {"", {"", "", ""}},
  };
  for (const auto& c : cases) {
    FileConsole file(c.input);
    for (size_t i = 0; i < c.answers.size(); ++i) {
      EXPECT_EQ(file.console().readAnswer(), c.answers[i]) << "input " << c.input << ", answer " << i;
    }
    EXPECT_EQ(file.output(), "") << "piped answers print neither marker nor line end";
  }
}

// What exceeds the limit is not lost but becomes the next answer: 5000 - 4096 leaves 904. For the
// quoted text the opening quote is not counted, so 4096 of the 4100 letters come back.
TEST(ConsoleDialogueTest, AnAnswerStopsAt4096Characters) {
  FileConsole file(std::string(5000, 'a') + "\n" + "\"" + std::string(4100, 'b') + "\"\n");
  EXPECT_EQ(file.console().readAnswer(), std::string(4096, 'a'));
  EXPECT_EQ(file.console().readAnswer(), std::string(904, 'a'));
  EXPECT_EQ(file.console().readAnswer(), std::string(4096, 'b'));
}

TEST(ConsoleDialogueTest, AnAnswerSplitAcrossReadsOfAPipeIsWhole) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ScratchDir dir;
  const int printed = open(dir.file("printed").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ConsoleDialogue console(fds[0], printed);
  // The comma completes the first answer, but "so" has no end yet: it must be kept and joined with
  // "und.wav" from a later read.
  ASSERT_EQ(write(fds[1], "y,so", 4), 4);
  auto rest = std::async(std::launch::async, [&] {
    // Only once the first answer has been taken does the rest arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(write(fds[1], "und.wav\n", 8), 8);
    // With the last writing end closed the pipe reports its end; until then a read on the empty
    // pipe would wait.
    close(fds[1]);
  });
  EXPECT_EQ(console.readAnswer(), "y");
  EXPECT_EQ(console.readAnswer(), "sound.wav");
  EXPECT_TRUE(console.inputExhausted());
  rest.get();
  close(fds[0]);
  close(printed);
}

TEST(ConsoleDialogueTest, ExhaustedInputIsReportedOnlyWhenPiped) {
  FileConsole file("x\n");
  EXPECT_FALSE(file.console().inputExhausted());
  file.console().readAnswer();
  // True as soon as the last line has been taken, without another readAnswer having to come back
  // empty first.
  EXPECT_TRUE(file.console().inputExhausted());
}

// A console on a pseudo-terminal: what the program prints and the terminal
// echoes is read back from the master side.
class TerminalConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0); }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  std::string screen() {
    std::string shown;
    char chunk[1024];
    // Without this the loop would wait for more output once everything shown has been read. The
    // master stays non-blocking afterwards.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    for (ssize_t got; (got = read(master_, chunk, sizeof chunk)) > 0;) shown.append(chunk, got);
    return shown;
  }

  // Reads an answer, typing `keys` only once the marker is on the screen, as
  // a person would.
  std::string answerTyped(ConsoleDialogue& console, const std::string& keys) {
    // readAnswer waits for keys, so it runs on a thread of its own while this one watches the
    // screen and types.
    auto answer = std::async(std::launch::async, [&console] { return console.readAnswer(); });
    // The search starts behind what was shown at the previous question, so an old marker is not
    // taken for the new one.
    while (shown_.find("? ", markersSeen_) == std::string::npos) {
      char chunk[256];
      ssize_t got = read(master_, chunk, sizeof chunk);
      if (got > 0) shown_.append(chunk, static_cast<size_t>(got));
    }
    markersSeen_ = shown_.size();
    type(keys);
    return answer.get();
  }

  int master_ = -1;
  int slave_ = -1;
  std::string shown_;
  size_t markersSeen_ = 0;
};

TEST_F(TerminalConsoleTest, MarkerEchoAndExactlyOneLineEnd) {
  ConsoleDialogue console(slave_, slave_);
  ASSERT_TRUE(console.interactive());
  // On a terminal the rest of the line after the comma is dropped: the next question shows a fresh
  // marker and gets its own answer, where piped input would have given "rest of the line".
  EXPECT_EQ(answerTyped(console, "  n, rest of the line\r"), "n");
  EXPECT_EQ(answerTyped(console, "\"a, b\"\r"), "a, b");
  console.printText("next", true);
  // The terminal turns each line feed it is sent into CR LF.
  EXPECT_EQ(shown_ + screen(), "?   n, rest of the line\r\n? \"a, b\"\r\nnext\r\r\n");
}

TEST_F(TerminalConsoleTest, LineEndIsPrintedWhenOutputIsNotTheTerminal) {
  ScratchDir dir;
  int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  {
    ConsoleDialogue console(slave_, out);
    type("y\r");
    // The echo of Enter goes to the terminal and not to the file, so the console itself must end
    // the line there.
    EXPECT_EQ(console.readAnswer(), "y");
  }
  close(out);
  EXPECT_EQ(readText(dir.file("out")), "? \r\n");
}

TEST_F(TerminalConsoleTest, AnswersTypedAheadAtAShellPromptAreEachTaken) {
  // A shell reads its prompt in raw mode: the Enter keys of answers pasted
  // with the command wait as carriage returns, and reach the program in one
  // read once the terminal is back in line mode.
  termios lineMode{};
  ASSERT_EQ(tcgetattr(slave_, &lineMode), 0);
  termios raw = lineMode;
  // Raw mode stops the terminal from turning a typed CR into LF, so the keys are stored just as
  // typed.
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &raw), 0);
  type("y\rsnd.wav\rout.tess\r\"a, b\"\r\n");
  // TCSANOW keeps the input that is waiting; TCSAFLUSH would throw the typed answers away.
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &lineMode), 0);
  ConsoleDialogue console(slave_, slave_);
  ASSERT_TRUE(console.interactive());
  for (const char* expected : {"y", "snd.wav", "out.tess", "a, b"}) EXPECT_EQ(console.readAnswer(), expected);
}

}  // namespace
