/*
 * Asks gethostname, keeping the buffer's last zero byte as terminator.
 */
#include "platform/host_name.h"

#include <unistd.h>

namespace vexor {

std::string HostName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return {};
    return host;
}

}  // namespace vexor
