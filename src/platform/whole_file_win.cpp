// Windows form of platform/whole_file.h: being written.
#include "platform/whole_file.h"
