#pragma once

#include <QString>

namespace vexor {

// Gives the process the organization and application names that the window's application object
// carries, for a program without one (vexor-cli): the journal's folder and the settings file
// follow these names. Works before any application object exists.
void SetApplicationNames();

// The file whose presence beside the program makes that copy portable (an installer's USB
// stick): its settings file and its journal then live beside it, and nothing of it in the
// user's folders of the machine it runs on.
inline constexpr char kPortableMarker[] = "vexor-portable.ini";

// Looks for the marker in `programFolder` (the window passes
// QCoreApplication::applicationDirPath(), vexor-cli the folder of its own file). Where it stands,
// every QSettings made from then on, by the organization and application names or without any,
// reads "Vexor/Vexor Utility.ini" in that folder, with no fallback outside it, and the journal is
// that folder's journal.jsonl. Call once at start, before any settings are read; true when the
// copy is portable.
bool UsePortableLocationsIfMarked(const QString& programFolder);

// The folder of a portable copy; empty when it is not one.
QString PortableFolder();

// The journal of changes: in the user's application data folder, the same file for the window
// and for vexor-cli, since both go by the organization and application names; beside the
// program for a portable copy. Empty when the system names no such folder.
QString JournalPath();

// The folder that holds it.
QString JournalFolder();

}  // namespace vexor
