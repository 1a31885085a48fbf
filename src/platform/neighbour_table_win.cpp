// Windows form of platform/neighbour_table.h: being written.
#include "platform/neighbour_table.h"
