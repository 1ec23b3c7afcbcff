#ifndef AVI2TESSRA_CORE_REPORTER_H_
#define AVI2TESSRA_CORE_REPORTER_H_

#include <string>
#include <vector>

// Where a layer says what it noticed on the way that the user should know,
// without stopping for it: damage passed over, an input that ended early, a
// sound shown with a black picture. One line each.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void report(const std::string& line) = 0;
};

// Keeps what it is told, in order, for the caller to say when it chooses
// (once a progress line is done with).
class ReportList : public Reporter {
 public:
  void report(const std::string& line) override { lines.push_back(line); }

  std::vector<std::string> lines;
};

#endif  // AVI2TESSRA_CORE_REPORTER_H_
