// The apply procedures: the dialog's texts become request arguments for the configuration
// client. The work itself is the Qt-free workflow's; these run on the apply worker thread.

#include "vexor_dlg.h"

namespace vexor {

int CVexorDlg::SendLoginRequest(const QString& ip, const QString& mac, const QString& userName,
                                const QString& password) {
    return vexor::SendLoginRequest(m_searcher, m_configClient, ip.toStdString(), mac.toStdString(),
                                   userName.toStdString(), password.toStdString());
}

// The device's identity comes in as the worker's copy rather than from the m_selected* members,
// which the UI thread may rewrite (Configuration sets m_selectedIp) while the run goes on.
int CVexorDlg::SendNetworkSettings(const SelectedDevice& device, int dhcp, const std::string& newIp,
                                   const std::string& newNetmask, const std::string& newGateway, int webPort) {
    return vexor::SendNetworkSettings(m_searcher, m_configClient, device, dhcp, newIp, newNetmask, newGateway, webPort);
}

int CVexorDlg::ClientOutcome() const {
    return vexor::ClientOutcome(m_configClient.State());
}

}  // namespace vexor
