#ifndef AVI2TESSRA_EXPORT_FRESHFILE_H_
#define AVI2TESSRA_EXPORT_FRESHFILE_H_

#include <cstdio>
#include <string>

// Creates `path` as a new, empty file open for writing ("wb"). Whatever the
// name stood for before is taken away first, not written through: a link is
// never followed (a planted link cannot make the program write elsewhere, or
// create the file it points at), and a file with other names keeps its
// contents under them. Returns nullptr with errno set when it cannot
// (a directory of that name: EISDIR).
FILE* createFreshFile(const std::string& path);

#endif  // AVI2TESSRA_EXPORT_FRESHFILE_H_
