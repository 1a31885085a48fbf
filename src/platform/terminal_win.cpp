// Windows form of platform/terminal.h: being written.
#include "platform/terminal.h"
