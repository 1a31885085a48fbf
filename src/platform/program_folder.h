#pragma once

#include <string>

namespace vexor {

// The folder that holds the running program's file (UTF-8), as the system knows it whatever the
// program was started as; empty when the system does not say.
std::string ProgramFolder();

}  // namespace vexor
