#ifndef AVI2TESSRA_CORE_FILEBESIDE_H_
#define AVI2TESSRA_CORE_FILEBESIDE_H_

#include <string>

// The folder of `path`: "." for a bare name, "/" for a name at the root.
std::string folderOf(const std::string& path);

// Makes a new, empty file beside `target`, in its folder, under a name of
// its own (".NAME.XXXXXX"), for an output to be written whole before it
// takes the target's name by rename(). The file is open for writing, closed
// on exec, with the permissions any new file gets from the umask. Returns
// its descriptor and sets `name`; -1 with errno set when none could be made.
int makeFileBeside(const std::string& target, std::string& name);

#endif  // AVI2TESSRA_CORE_FILEBESIDE_H_
