// Windows form of platform/udp_socket.h: being written.
#include "platform/udp_socket.h"
