/*
 * Builds the sentences for a refused settings change. ApplyRefusalText joins a check's message
 * with the rule that was broken. AddressHeldText uses it when the outcome carries a failed check,
 * and otherwise words who holds the wanted address. A code that stands for no refusal gives an
 * empty string, and nothing is kept between calls.
 */
#include "window/refusal_text.h"

#include <QCoreApplication>

namespace vexor {
namespace {

// Free functions have no tr() of their own, so the context is fixed here. Translations are looked
// up by this context and the English text; changing either loses the translated wording.
QString Tr(const char* text) {
    return QCoreApplication::translate("RefusalText", text);
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString Text(Ipv4 address) {
    return QString::fromStdString(address.ToString());
}

QString CheckText(ApplyCheck check) {
    switch (check) {
        case ApplyCheck::Ok:
            break;
        case ApplyCheck::InvalidIpAddress:
            return Tr("Invalid IP Address!");
        case ApplyCheck::InvalidNetmask:
            return Tr("Invalid Netmask!");
        case ApplyCheck::InvalidGateway:
            return Tr("Invalid Gateway!");
    }
    return {};
}

QString RuleText(const ApplyExplanation& why) {
    const QString address = Text(why.address);
    const QString subnet = Text(why.network) + u'/' + QString::number(why.prefix);
    switch (why.rule) {
        case ApplyRule::None:
            break;
        case ApplyRule::PrivateRange:
            return Tr("%1 breaks the private-range rule: a recorder's address lies in 10.0.0.0/8, 172.16.0.0/12 or "
                      "192.168.0.0/16")
                .arg(address);
        case ApplyRule::NoNetmask:
            return Tr("no netmask was given");
        case ApplyRule::NotContiguous:
            return Tr("%1 is not contiguous").arg(address);
        case ApplyRule::NoRoomForHosts:
            return Tr("%1 leaves no room for hosts (/31 and /32 are refused)").arg(address);
        case ApplyRule::OutsideSubnet:
            return Tr("%1 is outside %2").arg(address, subnet);
        case ApplyRule::NetworkAddress:
            return Tr("%1 is the network address of %2").arg(address, subnet);
        case ApplyRule::BroadcastAddress:
            return Tr("%1 is the broadcast address of %2").arg(address, subnet);
        case ApplyRule::GatewayIsAddress:
            return Tr("the gateway is the recorder's own new address");
    }
    return {};
}

// The holder as the search listed it: its hardware address, and its name where it has one.
QString HolderText(const ChangeOutcome& outcome) {
    const QString mac = Text(outcome.holderMac);
    // Both values go into one arg() call, which fills the places in a single pass: a recorder name
    // that itself contains "%1" is shown as it is.
    return outcome.holderName.empty() ? mac : Tr("%1 (%2)").arg(mac, Text(outcome.holderName));
}

}  // namespace

QString ApplyRefusalText(const ApplyExplanation& why) {
    if (why.check == ApplyCheck::Ok) return {};
    const QString rule = RuleText(why);
    return rule.isEmpty() ? CheckText(why.check) : CheckText(why.check) + u' ' + rule;
}

QString AddressHeldText(const ChangeOutcome& outcome) {
    // A broken rule goes first: the refusal code and the holder are not looked at then.
    if (outcome.rule.check != ApplyCheck::Ok) return ApplyRefusalText(outcome.rule);
    const QString address = Text(outcome.address);
    switch (outcome.refusal) {
        case AddressRefusal::None:
            break;
        case AddressRefusal::HeldBySearchedDevice:
            return Tr("The new address is not free: %1 is held by %2, another device that answered the search.")
                .arg(address, HolderText(outcome));
        case AddressRefusal::MachineAddress:
            return Tr("The new address is not free: %1 is an address of this machine (%2).")
                .arg(address, Text(outcome.interfaceName));
        case AddressRefusal::AnswersOnLink:
            return Tr("The new address is not free: something on the link already answers at %1.").arg(address);
        case AddressRefusal::HeldByListedElsewhere:
            return Tr("The new address is not free: %1 is held by %2, which the search found at %3.")
                .arg(address, HolderText(outcome), Text(outcome.holderIp));
        case AddressRefusal::HeldByUnlisted:
            return Tr("The new address is not free: %1 is held by %2, not a listed recorder.")
                .arg(address, Text(outcome.holderMac));
    }
    return {};
}

}  // namespace vexor
