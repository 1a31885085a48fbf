#pragma once

#include "discovery/device_view.h"
#include "workflow/settings_change.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

namespace vexor {

class Ipv4Field;

// The settings of the selected recorder as the user will send them: IP address, netmask and
// gateway, or the address by DHCP, and Apply. The fields are filled when another recorder is
// shown; rows that appear, vanish or move around the selected one leave what is typed alone.
class SettingsPanel : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPanel(QWidget* parent = nullptr);

    // The recorder selected in the list; nullptr when none is. The fields keep what they show
    // while none is, and the next one shown, the same one again included, fills them. A
    // recorder's DHCP byte decides the choice, also for a PPPoE or no-mode recorder, so that
    // the choice never carries over from the one shown before.
    void ShowDevice(const DeviceView* device);
    // Empties the address fields; the next recorder shown fills them.
    void Clear();

    // What the user asks for. With DHCP chosen the greyed-out fields are not the user's input.
    NewSettings Values() const;
    bool DhcpChosen() const;
    // Why the typed values cannot be sent, as facts (check Ok when they can), and in the core's
    // English; the window words the facts itself.
    ApplyExplanation CheckInput() const;
    std::string ExplainInput() const;

    // While a change runs, Apply, the DHCP choice and the address fields take no input: what
    // is typed then would not be what the recorder gets. `why` is their tooltip meanwhile.
    void SetLocked(bool locked, const QString& why = QString());
    bool IsLocked() const { return m_locked; }

    // As a press of Apply.
    void ClickApply();
    // Apply takes the width the window gives all its buttons.
    void SetButtonWidth(int width);
    int ButtonWidthHint() const;
    // The panel's stops for the Tab key as an installer fills it in: the DHCP choice first, as
    // it decides whether the address fields are used at all, then the address fields in reading
    // order, and Apply last, so that Tab from Gateway lands on Apply.
    QList<QWidget*> TabStops() const;

    // What Apply would do to the shown recorder's address mode, as the panel says it before
    // Apply; empty when Apply keeps it.
    QString ModeWarning() const;

signals:
    // Apply was pressed.
    void ApplyRequested();

private:
    void UpdateAddressFields();
    void UpdateMode();

    QLabel* m_ipLabel = nullptr;
    QLabel* m_netmaskLabel = nullptr;
    QLabel* m_gatewayLabel = nullptr;
    QLabel* m_dhcpLabel = nullptr;
    Ipv4Field* m_ipAddress = nullptr;
    Ipv4Field* m_netmask = nullptr;
    Ipv4Field* m_gateway = nullptr;
    QComboBox* m_dhcpCombo = nullptr;
    QPushButton* m_applyButton = nullptr;
    QLabel* m_modeText = nullptr;
    QLabel* m_modeWarning = nullptr;
    // The address mode the shown recorder reports; unset while no recorder's values are shown.
    std::optional<AddressMode> m_deviceMode;
    // The recorder whose values the fields were filled with; empty once they are cleared or
    // no recorder is selected.
    std::string m_fieldsMac;
    bool m_locked = false;
};

}  // namespace vexor
