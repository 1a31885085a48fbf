// Windows form of platform/wire_text.h: being written.
#include "platform/wire_text.h"
