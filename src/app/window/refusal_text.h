#pragma once

#include "workflow/apply_checks.h"
#include "workflow/settings_change.h"

#include <QString>

namespace vexor {

// The message line's wording of a refusal, made from the core's codes and facts: the window never
// reads the core's sentence, so a translation words every part of it.

// Why the typed settings break the address rules: the check's message, then the rule.
QString ApplyRefusalText(const ApplyExplanation& why);

// Why nothing was sent by a change that ended AddressHeld: a broken rule, or who holds the address.
QString AddressHeldText(const ChangeOutcome& outcome);

}  // namespace vexor
