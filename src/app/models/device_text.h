#pragma once

#include "discovery/accessors.h"
#include "discovery/address_mode.h"

#include <QCoreApplication>
#include <QString>

#include <string>

namespace vexor {

// A text that came from a device (a name, a model), as the window shows it to people: control
// and directional formatting characters as '?', so that a line feed cannot break a cell or a
// message and an override cannot turn the rest of a line, an address after the name, backwards.
inline QString DeviceText(const std::string& text) {
    return QString::fromStdString(ControlFreeText(text));
}

// The address mode in the window's words: those of the CLI's lists, translated.
inline QString AddressModeText(AddressMode mode) {
    switch (mode) {
        case AddressMode::Static:
            return QCoreApplication::translate("DeviceText", "Static IP");
        case AddressMode::Dhcp:
            return QCoreApplication::translate("DeviceText", "DHCP");
        case AddressMode::Pppoe:
            return QCoreApplication::translate("DeviceText", "PPPoE");
        case AddressMode::None:
            break;
    }
    return QCoreApplication::translate("DeviceText", "none");
}

}  // namespace vexor
