#ifndef AVI2TESSRA_CORE_STATUS_H_
#define AVI2TESSRA_CORE_STATUS_H_

#include <string>
#include <utility>

// What came of something that can fail: nothing wrong, or what went wrong in
// words, one line that the caller puts the name of what it was about before.
class [[nodiscard]] Status {
 public:
  // Nothing wrong.
  Status() = default;
  // What went wrong; never empty.
  static Status failure(std::string words) {
    Status status;
    status.words_ = words.empty() ? std::string("failed") : std::move(words);
    return status;
  }

  bool ok() const { return words_.empty(); }
  // The same failure said of `name`: "NAME: words". Ok stays ok.
  Status prefixed(const std::string& name) const { return ok() ? *this : failure(name + ": " + words_); }
  // Empty when ok().
  const std::string& words() const { return words_; }

 private:
  std::string words_;
};

#endif  // AVI2TESSRA_CORE_STATUS_H_
