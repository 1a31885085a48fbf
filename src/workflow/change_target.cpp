#include "workflow/change_target.h"

#include "discovery/accessors.h"
#include "platform/ipv4.h"

namespace vexor {

std::string ChangeTarget::MacText() const {
    return FormatMac(record.info.data() + info::kMacAddress);
}

std::string ChangeTarget::IpText() const {
    return Ipv4::FromBytes(record.info.data() + info::kIpAddress).ToString();
}

}  // namespace vexor
