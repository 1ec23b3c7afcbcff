#ifndef AVI2TESSRA_CORE_STATUS_H_
#define AVI2TESSRA_CORE_STATUS_H_

#include <cerrno>
#include <string>
#include <utility>

#include "core/ErrorText.h"

// What came of something that can fail: nothing wrong, or what went wrong in
// words, one line that the caller puts the name of what it was about before,
// and its kind, for a caller that acts on it (keeps what fit when the disk
// is full, says "out of memory", looks elsewhere for what was not found).
class [[nodiscard]] Status {
 public:
  enum class Kind {
    kOk,
    kFailed,       // any failure not of a kind below
    kOutOfMemory,  // an allocation failed
    kNoSpace,      // the disk or a quota is full
    kTooLarge,     // past a limit on a file's size (ulimit -f, the file system's)
    kNotFound,     // no such file, stream or entry
    kRefused,      // not allowed, or not a thing this program does
    kStopped,      // a stop was asked for (a signal, a key)
  };

  // Nothing wrong.
  Status() = default;
  // What went wrong, of `kind` (never kOk: kFailed then); the words never
  // empty.
  static Status failure(std::string words, Kind kind = Kind::kFailed) {
    Status status;
    status.words_ = words.empty() ? std::string("failed") : std::move(words);
    status.kind_ = kind == Kind::kOk ? Kind::kFailed : kind;
    return status;
  }
  static Status outOfMemory(std::string words = "out of memory") {
    return failure(std::move(words), Kind::kOutOfMemory);
  }
  static Status refused(std::string words) { return failure(std::move(words), Kind::kRefused); }
  static Status stopped(std::string words) { return failure(std::move(words), Kind::kStopped); }
  // The C library's failure `error` (an errno value), in its words
  // ("No space left on device"), of the kind it is.
  static Status fromErrno(int error) { return failure(errorText(error), kindOfErrno(error)); }
  static Kind kindOfErrno(int error) {
    switch (error) {
      case ENOMEM: return Kind::kOutOfMemory;
      case ENOSPC:
      case EDQUOT: return Kind::kNoSpace;
      case EFBIG: return Kind::kTooLarge;
      case ENOENT: return Kind::kNotFound;
      case EACCES:
      case EPERM:
      case EROFS: return Kind::kRefused;
      default: return Kind::kFailed;
    }
  }

  bool ok() const { return kind_ == Kind::kOk; }
  Kind kind() const { return kind_; }
  bool isOutOfMemory() const { return kind_ == Kind::kOutOfMemory; }
  bool isNoSpace() const { return kind_ == Kind::kNoSpace; }
  bool isTooLarge() const { return kind_ == Kind::kTooLarge; }
  bool isNotFound() const { return kind_ == Kind::kNotFound; }
  bool isRefused() const { return kind_ == Kind::kRefused; }
  bool isStopped() const { return kind_ == Kind::kStopped; }

  // The same failure, of the same kind, said of `name`: "NAME: words". Ok
  // stays ok.
  Status prefixed(const std::string& name) const { return ok() ? *this : failure(name + ": " + words_, kind_); }
  // Empty when ok().
  const std::string& words() const { return words_; }

 private:
  std::string words_;
  Kind kind_ = Kind::kOk;
};

#endif  // AVI2TESSRA_CORE_STATUS_H_
