#ifndef AVI2TESSRA_TESSRA_COMMANDS_H_
#define AVI2TESSRA_TESSRA_COMMANDS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "core/ErrorText.h"
#include "core/Status.h"

// The subcommands of `tessra`, each given the arguments after its name and
// returning the exit status: 0 when everything asked for was done, 1
// otherwise (each failure told in one line on standard error, naming the
// file).

int runInfo(const std::vector<std::string>& arguments);
int runExport(const std::vector<std::string>& arguments);
int runPlay(const std::vector<std::string>& arguments);
int runConvert(const std::vector<std::string>& arguments);
int runSheet(const std::vector<std::string>& arguments);

// Says what went wrong in one line on standard error; returns exit status 1.
inline int reportFailure(const std::string& what) {
  std::fprintf(stderr, "tessra: %s\n", printable(what).c_str());
  return 1;
}
// The same for a failure: its words.
inline int reportFailure(const Status& failure) { return reportFailure(failure.words()); }

// Prints the program's version, as tessra --version and tessra convert
// --version do; returns exit status 0.
inline int printVersion() {
  std::puts("tessra " AVI2TESSRA_VERSION);
  return 0;
}

#endif  // AVI2TESSRA_TESSRA_COMMANDS_H_
