#ifndef AVI2TESSRA_CORE_FILEBESIDE_H_
#define AVI2TESSRA_CORE_FILEBESIDE_H_

#include <string>

#include "core/Status.h"

// The folder of `path`: "." for a bare name, "/" for a name at the root.
std::string folderOf(const std::string& path);

// Makes a new, empty file beside `target`, in its folder, under a name of
// its own (".NAME.XXXXXX"), for an output to be written whole before it
// takes the target's name by rename(). The file is open for writing, closed
// on exec, with the permissions any new file gets from the umask: its
// descriptor in `fd`, its name in `name`. A failure says why none could be
// made, in the C library's words and of their kind.
Status makeFileBeside(const std::string& target, int& fd, std::string& name);

#endif  // AVI2TESSRA_CORE_FILEBESIDE_H_
