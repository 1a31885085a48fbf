#pragma once

#include <QString>

namespace vexor {

// The journal of changes in the user's application data folder: the same file for the window and
// for vexor-cli, since both go by the organization and application names. Empty when the system
// names no such folder.
QString JournalPath();

// The folder that holds it.
QString JournalFolder();

}  // namespace vexor
