#pragma once

#include <string>

namespace vexor {

// Writes the text beside the file and then renames it into the file's place, so that a full
// disk or an interruption never leaves a cut file where an earlier one was: the file is
// written whole or not at all. A symbolic link is followed (the file it names is replaced, the
// link stays); a file replaced keeps its mode, and its owner where the system allows. What is
// not a regular file (a named pipe, a terminal, /dev/null) is written straight, and its errors
// are reported. Empty on success, else "cannot write PATH: reason".
std::string WriteWholeFile(const std::string& path, const std::string& text);

}  // namespace vexor
