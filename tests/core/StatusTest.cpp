// What a failure says and which kind it is, through prefixing.

#include "core/Status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using Kind = Status::Kind;

// EDQUOT shares kNoSpace with ENOSPC, and EACCES, EPERM and EROFS share kRefused. EIO, EISDIR,
// EPIPE and ENXIO fall into kFailed, so for them the words alone tell one cause from another.
TEST(StatusTest, AnErrnoValueGivesItsWordsAndItsKind) {
  struct Case {
    int error;
    Kind kind;
  };
  const Case cases[] = {
      {ENOMEM, Kind::kOutOfMemory}, {ENOSPC, Kind::kNoSpace}, {EDQUOT, Kind::kNoSpace},
      {EFBIG, Kind::kTooLarge},     {ENOENT, Kind::kNotFound}, {EACCES, Kind::kRefused},
      {EPERM, Kind::kRefused},      {EROFS, Kind::kRefused},   {EIO, Kind::kFailed},
      {EISDIR, Kind::kFailed},      {EPIPE, Kind::kFailed},    {ENXIO, Kind::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const Status status = Status::fromErrno(c.error);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.kind(), c.kind);
    EXPECT_EQ(status.words(), std::strerror(c.error));
  }
}

TEST(StatusTest, EachKindIsAskedForByItsOwnQuestion) {
  struct Case {
    Kind kind;
    bool (Status::*question)() const;
  };
  // Each row pairs a kind with its member function; the two loops below try every question on
  // every kind. Of the 36 pairs just the 6 on the diagonal may answer true.
  const Case cases[] = {
      {Kind::kOutOfMemory, &Status::isOutOfMemory}, {Kind::kNoSpace, &Status::isNoSpace},
      {Kind::kTooLarge, &Status::isTooLarge},       {Kind::kNotFound, &Status::isNotFound},
      {Kind::kRefused, &Status::isRefused},         {Kind::kStopped, &Status::isStopped},
  };
  for (const Case& asked : cases) {
    for (const Case& made : cases) {
      SCOPED_TRACE(static_cast<int>(made.kind));
      EXPECT_EQ((Status::failure("x", made.kind).*asked.question)(), asked.kind == made.kind);
    }
    // A success, and a failure made without naming a kind, must answer no to all six questions.
    EXPECT_FALSE((Status().*asked.question)());
    EXPECT_FALSE((Status::failure("x").*asked.question)());
  }
}

TEST(StatusTest, PrefixingNamesWhatItWasAboutAndKeepsTheKind) {
  const Status full = Status::fromErrno(ENOSPC).prefixed("out.tessra");
  EXPECT_EQ(full.words(), std::string("out.tessra: ") + std::strerror(ENOSPC));
  EXPECT_TRUE(full.isNoSpace());
  // The latest prefix goes in front: "b: out of memory" first, then "a: b: out of memory". Callers
  // can therefore prefix from the innermost name outwards.
  const Status twice = Status::outOfMemory().prefixed("b").prefixed("a");
  EXPECT_EQ(twice.words(), "a: b: out of memory");
  EXPECT_TRUE(twice.isOutOfMemory());
  // Prefixing a success must leave it ok and wordless, so a caller may prefix a result without
  // testing it first.
  EXPECT_TRUE(Status().prefixed("a").ok());
  EXPECT_EQ(Status().prefixed("a").words(), "");
}

TEST(StatusTest, AFailureIsNeverOkNorWithoutWords) {
  // The first three ask for a failure with empty words, and the second even asks for kOk. The
  // words are then filled in, "failed" for a plain failure, and kOk is turned into kFailed.
  const Status cases[] = {Status::failure(""), Status::failure("", Kind::kOk), Status::refused(""),
                          Status::stopped("stopped")};
  for (const Status& status : cases) {
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.words().empty());
    EXPECT_NE(status.kind(), Kind::kOk);
  }
  EXPECT_EQ(Status::failure("").words(), "failed");
  EXPECT_EQ(Status::failure("", Kind::kOk).kind(), Kind::kFailed);
  EXPECT_TRUE(Status::refused("no").isRefused());
  EXPECT_TRUE(Status().ok());
  EXPECT_EQ(Status().kind(), Kind::kOk);
}

}  // namespace
