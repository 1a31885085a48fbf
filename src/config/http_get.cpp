#include "config/http_get.h"

namespace vexor {

// Defined out of line so the class has one home for its vtable.
HttpGet::~HttpGet() = default;

}  // namespace vexor
