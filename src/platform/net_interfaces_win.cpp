// Windows form of platform/net_interfaces.h: being written.
#include "platform/net_interfaces.h"
