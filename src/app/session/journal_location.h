#pragma once

#include <QString>

namespace vexor {

// Gives the process the organization and application names that the window's application object
// carries, for a program without one (vexor-cli): the journal's folder and the settings file
// follow these names. Works before any application object exists.
void SetApplicationNames();

// The journal of changes in the user's application data folder: the same file for the window and
// for vexor-cli, since both go by the organization and application names. Empty when the system
// names no such folder.
QString JournalPath();

// The folder that holds it.
QString JournalFolder();

}  // namespace vexor
