#pragma once

namespace vexor {

// The caption of the main window and of its messages, and the name under which the settings
// are kept.
inline constexpr char kApplicationName[] = "Vexor Utility";

}  // namespace vexor
