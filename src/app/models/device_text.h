#pragma once

#include "discovery/accessors.h"

#include <QString>

#include <string>

namespace vexor {

// A text that came from a device (a name, a model), as the window shows it to people: control
// and directional formatting characters as '?', so that a line feed cannot break a cell or a
// message and an override cannot turn the rest of a line, an address after the name, backwards.
inline QString DeviceText(const std::string& text) {
    return QString::fromStdString(ControlFreeText(text));
}

}  // namespace vexor
