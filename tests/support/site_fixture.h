#pragma once

#include "workflow/site_snapshot.h"

#include <string>

namespace vexor::test {

// A listed recorder with plain static settings.
SnapshotRecorder Recorder(const std::string& mac, const std::string& ip, const std::string& name = "Front door");

// A site with every field of a snapshot set: a searched and a skipped interface, a plain
// recorder and one whose name is markup, a quote and a control character, and one change.
SiteSnapshot SampleSite();

}  // namespace vexor::test
