#ifndef AVI2TESSRA_TESSRA_COMMANDS_H_
#define AVI2TESSRA_TESSRA_COMMANDS_H_

#include <string>
#include <vector>

// The subcommands of `tessra`, each given the arguments after its name and
// returning the exit status: 0 when everything asked for was done, 1
// otherwise (each failure told in one line on standard error, naming the
// file).

int runInfo(const std::vector<std::string>& arguments);
int runExport(const std::vector<std::string>& arguments);
int runPlay(const std::vector<std::string>& arguments);
int runConvert(const std::vector<std::string>& arguments);

extern const char kInfoHelp[];
extern const char kExportHelp[];
extern const char kPlayHelp[];
extern const char kConvertHelp[];

#endif  // AVI2TESSRA_TESSRA_COMMANDS_H_
