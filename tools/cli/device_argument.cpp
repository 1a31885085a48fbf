#include "device_argument.h"

#include <arpa/inet.h>

namespace vexor::cli {

bool IsIpv4Argument(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

}  // namespace vexor::cli
