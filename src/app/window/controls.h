#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>

namespace vexor {

// The numbers by which the main window's controls have always been known, kept as their
// "controlId" property for the people and tools that find them by it.
enum ControlId {
    kIdDeviceList = 1000,
    kIdRefresh = 1001,
    kIdConfiguration = 1002,
    kIdAbout = 1003,
    kIdIpAddress = 1004,
    kIdNetmask = 1005,
    kIdGateway = 1006,
    kIdExit = 1007,
    kIdApply = 1008,
    kIdDhcp = 1009,
    kIdDhcpLabel = 1010,
    kIdTitle = 1011,
    kIdLan = 1012,
    kIdIpLabel = 1013,
    kIdNetmaskLabel = 1014,
    kIdGatewayLabel = 1015,
    kIdMessage = 1021,
    kIdCountdown = 1022,
    kIdAssign = 1030,
    kIdSaveRecord = 1031,
    kIdCompareRecord = 1032,
    kIdClearComparison = 1033,
};

inline void NameControl(QWidget* control, const char* name, int id) {
    control->setObjectName(QString::fromLatin1(name));
    control->setProperty("controlId", id);
}

inline QPushButton* MakeButton(const QString& text, const char* name, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    NameControl(button, name, id);
    // Not a default-button candidate: Enter is handled by the window (keyPressEvent).
    button->setAutoDefault(false);
    return button;
}

inline QLabel* MakeLabel(const QString& text, const char* name, int id, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    NameControl(label, name, id);
    return label;
}

}  // namespace vexor
