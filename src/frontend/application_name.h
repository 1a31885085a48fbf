#pragma once

namespace vexor {

// The caption of the main window and of its messages, and the name under which the settings
// are kept.
inline constexpr char kApplicationName[] = "Vexor Utility";

// The organization that the settings and the journal are kept under, with kApplicationName.
inline constexpr char kOrganizationName[] = "Vexor";

}  // namespace vexor
