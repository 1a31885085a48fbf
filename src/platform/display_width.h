#pragma once

#include <cstddef>
#include <string_view>

namespace vexor {

// Columns that a terminal gives UTF-8 text: two for East Asian wide characters, none for
// combining marks. A byte that is not valid UTF-8 counts one column.
std::size_t DisplayWidth(std::string_view text);

}  // namespace vexor
