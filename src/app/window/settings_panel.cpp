/*
 * Shows one recorder's network settings for editing and hands out what was entered. ShowDevice
 * fills the fields, the user changes them, and Apply is passed on as ApplyRequested; CheckInput
 * and Values then read the fields as they stand. The DHCP choice and the lock together decide
 * which fields can be edited. The recorder's reported mode is kept beside the choice, so that a
 * warning can say what Apply would change.
 */
#include "window/settings_panel.h"

#include "models/device_text.h"
#include "widgets/ipv4_field.h"
#include "window/controls.h"

#include "platform/ipv4.h"
#include "workflow/apply_checks.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace vexor {

namespace {

// The parent owns the field and deletes it with the panel.
Ipv4Field* MakeAddressField(const QString& accessibleName, const char* name, int id, QWidget* parent) {
    auto* field = new Ipv4Field(parent);
    NameControl(field, name, id);
    field->setAccessibleName(accessibleName);
    return field;
}

}  // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsPanel"));
    m_ipAddress = MakeAddressField(tr("IP address"), "ipAddress", kIdIpAddress, this);
    m_netmask = MakeAddressField(tr("Netmask"), "netmask", kIdNetmask, this);
    m_gateway = MakeAddressField(tr("Gateway"), "gateway", kIdGateway, this);
    m_ipLabel = MakeLabel(tr("&IP:"), "ipLabel", kIdIpLabel, this);
    // With a buddy set, the label's underlined letter moves the focus to the field; the fields are
    // therefore made before their labels.
    m_ipLabel->setBuddy(m_ipAddress);
    m_netmaskLabel = MakeLabel(tr("&Netmask:"), "netmaskLabel", kIdNetmaskLabel, this);
    m_netmaskLabel->setBuddy(m_netmask);
    m_gatewayLabel = MakeLabel(tr("&Gateway:"), "gatewayLabel", kIdGatewayLabel, this);
    m_gatewayLabel->setBuddy(m_gateway);

    m_dhcpCombo = new QComboBox(this);
    NameControl(m_dhcpCombo, "dhcpCombo", kIdDhcp);
    m_dhcpCombo->setAccessibleName(tr("Receive DHCP"));
    // The choice is the item data: 1 takes the address by DHCP, 0 keeps a static one.
    m_dhcpCombo->addItem(tr("Enable"), 1);
    m_dhcpCombo->addItem(tr("Disable"), 0);
    m_dhcpLabel = MakeLabel(tr("Receive &DHCP:"), "dhcpLabel", kIdDhcpLabel, this);
    m_dhcpLabel->setBuddy(m_dhcpCombo);
    m_applyButton = MakeButton(tr("&Apply"), "applyButton", kIdApply, this);
    m_modeText = new QLabel(this);
    m_modeText->setObjectName(QStringLiteral("modeText"));
    m_modeText->setTextFormat(Qt::PlainText);
    m_modeWarning = new QLabel(this);
    m_modeWarning->setObjectName(QStringLiteral("modeWarning"));
    m_modeWarning->setTextFormat(Qt::PlainText);
    m_modeWarning->setWordWrap(true);
    m_modeWarning->setAccessibleName(tr("Address mode warning"));

    // The address fields on the left, the DHCP choice to their right and Apply at the right
    // edge, where the window's other buttons stand; what the panel gains in width goes between.
    enum { kLabels, kFields, kGap, kDhcpLabel, kDhcpChoice, kButtons };
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // Only the gap column stretches, so the columns on both sides keep their own width.
    grid->setColumnStretch(kGap, 1);
    grid->addWidget(m_ipLabel, 0, kLabels);
    grid->addWidget(m_ipAddress, 0, kFields, Qt::AlignLeft);
    grid->addWidget(m_dhcpLabel, 0, kDhcpLabel);
    grid->addWidget(m_dhcpCombo, 0, kDhcpChoice);
    grid->addWidget(m_applyButton, 0, kButtons);
    grid->addWidget(m_netmaskLabel, 1, kLabels);
    grid->addWidget(m_netmask, 1, kFields, Qt::AlignLeft);
    grid->addWidget(m_gatewayLabel, 2, kLabels);
    grid->addWidget(m_gateway, 2, kFields, Qt::AlignLeft);
    // The mode text spans 5 - 3 = 2 columns and stops before the button column; the warning spans
    // one more and runs to the right edge.
    grid->addWidget(m_modeText, 1, kDhcpLabel, 1, kButtons - kDhcpLabel);
    grid->addWidget(m_modeWarning, 2, kDhcpLabel, 1, kButtons - kDhcpLabel + 1);

    connect(m_applyButton, &QPushButton::clicked, this, &SettingsPanel::ApplyRequested);
    // Set by program, the choice raises no activated(): only the user's choice greys the
    // fields here; ShowDevice does it for the recorder's own.
    connect(m_dhcpCombo, &QComboBox::activated, this, &SettingsPanel::UpdateAddressFields);
    m_dhcpCombo->setCurrentIndex(0);
    // Needs the address fields and both mode labels to exist, so it comes last. Index 0 is
    // "Enable": the address fields start greyed until a recorder with a static address is shown.
    UpdateAddressFields();
}

void SettingsPanel::ShowDevice(const DeviceView* device) {
    if (device == nullptr) {
        // Only the tie to the recorder is dropped: the fields and the mode text stay as they are.
        // Selecting the same recorder again then loads its values afresh.
        m_fieldsMac.clear();
        return;
    }
    // The selection model reports a change also when rows above the selected one vanish or the
    // rows are sorted anew, with the same recorder still selected: what is typed for it stays.
    if (device->mac == m_fieldsMac) {
        // Values a search has changed for this recorder are not loaded here either, unless Clear
        // or a null device came in between.
        return;
    }
    m_fieldsMac = device->mac;
    // Set before UpdateAddressFields, which words the warning from it.
    m_deviceMode = device->mode;
    m_ipAddress->SetAddress(device->ipValue.Host());
    m_netmask->SetAddress(device->netmaskValue.Host());
    m_gateway->SetAddress(device->gatewayValue.Host());
    // Looked up by item data rather than position: 1 finds "Enable" and 0 finds "Disable", in
    // whatever order they stand.
    m_dhcpCombo->setCurrentIndex(m_dhcpCombo->findData(device->dhcp ? 1 : 0));
    UpdateAddressFields();
}

void SettingsPanel::Clear() {
    m_ipAddress->ClearAddress();
    m_netmask->ClearAddress();
    m_gateway->ClearAddress();
    m_fieldsMac.clear();
    m_deviceMode.reset();
    // The DHCP choice is left as it was, so the fields' enabled state still fits and only the mode
    // texts need renewing.
    UpdateMode();
}

bool SettingsPanel::DhcpChosen() const {
    return m_dhcpCombo->currentData().toInt() != 0;
}

// Nothing is checked here, and the addresses are read even when DHCP greys their fields;
// CheckInput is the test to run on them.
NewSettings SettingsPanel::Values() const {
    NewSettings settings;
    settings.dhcp = DhcpChosen();
    settings.ip = Ipv4::FromHost(m_ipAddress->GetAddress());
    settings.netmask = Ipv4::FromHost(m_netmask->GetAddress());
    settings.gateway = Ipv4::FromHost(m_gateway->GetAddress());
    return settings;
}

ApplyExplanation SettingsPanel::CheckInput() const {
    return ExplainApplyCheck(m_ipAddress->GetAddress(), m_netmask->GetAddress(), m_gateway->GetAddress(), DhcpChosen());
}

std::string SettingsPanel::ExplainInput() const {
    return ApplyExplanationText(CheckInput());
}

// The button and the choice follow the lock alone. The address fields also depend on the choice,
// so UpdateAddressFields sets them: unlocking with DHCP chosen must leave them greyed.
void SettingsPanel::SetLocked(bool locked, const QString& why) {
    m_locked = locked;
    m_applyButton->setEnabled(!locked);
    m_dhcpCombo->setEnabled(!locked);
    for (QWidget* control :
         {static_cast<QWidget*>(m_applyButton), static_cast<QWidget*>(m_dhcpCombo), static_cast<QWidget*>(m_ipAddress),
          static_cast<QWidget*>(m_netmask), static_cast<QWidget*>(m_gateway)}) {
        // Unlocking clears the tooltip, so the reason does not outlast the lock.
        control->setToolTip(locked ? why : QString());
    }
    UpdateAddressFields();
}

void SettingsPanel::ClickApply() {
    // click() does nothing on a disabled button, so a locked panel raises no ApplyRequested this
    // way.
    m_applyButton->click();
}

void SettingsPanel::SetButtonWidth(int width) {
    m_applyButton->setMinimumWidth(width);
}

int SettingsPanel::ButtonWidthHint() const {
    return m_applyButton->sizeHint().width();
}

QList<QWidget*> SettingsPanel::TabStops() const {
    // The DHCP choice comes ahead of the address fields it enables or greys.
    return {m_dhcpCombo, m_ipAddress, m_netmask, m_gateway, m_applyButton};
}

void SettingsPanel::UpdateAddressFields() {
    const bool staticAddress = !DhcpChosen() && !m_locked;
    m_ipAddress->setEnabled(staticAddress);
    m_netmask->setEnabled(staticAddress);
    m_gateway->setEnabled(staticAddress);
    // The warning depends on the choice too, so it is worded anew whenever the fields are updated.
    UpdateMode();
}

void SettingsPanel::UpdateMode() {
    if (!m_deviceMode) {
        m_modeText->clear();
    } else {
        m_modeText->setText(tr("Address mode: %1").arg(AddressModeText(*m_deviceMode)));
    }
    m_modeWarning->setText(ModeWarning());
}

// Only the two modes Apply can set are chosen in the panel; PPPoE and "none" are left by any
// Apply, which the recorder's owner may not expect.
QString SettingsPanel::ModeWarning() const {
    // No mode stored means no recorder to warn about; AddressMode::None is a recorder that reports
    // none, and is handled below.
    if (!m_deviceMode) {
        return {};
    }
    const bool dhcp = DhcpChosen();
    const AddressMode mode = *m_deviceMode;
    // No warning when Apply keeps the mode. A static recorder with "Enable" chosen compares Static
    // with Dhcp, goes on, and reaches the last return.
    if (mode == (dhcp ? AddressMode::Dhcp : AddressMode::Static)) {
        return {};
    }
    if (mode == AddressMode::Pppoe) {
        return dhcp ? tr("Apply makes this recorder take its address by DHCP instead of PPPoE.")
                    : tr("Apply gives this recorder a static address instead of PPPoE.");
    }
    if (mode == AddressMode::None) {
        return dhcp ? tr("This recorder reports no address mode: Apply makes it take its address by DHCP.")
                    : tr("This recorder reports no address mode: Apply gives it a static address.");
    }
    // What is left is taken to be the opposite of the choice, static or DHCP; a further mode would
    // need its own branch above.
    return dhcp ? tr("Apply makes this recorder take its address by DHCP instead of its static one.")
                : tr("Apply gives this recorder a static address instead of DHCP.");
}

}  // namespace vexor
