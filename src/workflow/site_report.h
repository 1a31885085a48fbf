#pragma once

#include "workflow/site_snapshot.h"

#include <string>
#include <string_view>

namespace vexor {

// The recorders of a snapshot as CSV, one row each under a header row: mac, name, model, ip,
// netmask, gateway, mode, webPort, protocol, interface, listed.
std::string SnapshotCsv(const SiteSnapshot& snapshot);

// The handover report: one self-contained HTML page (no script, no external file, its styles
// in the page) that prints on A4 and Letter and reads on a phone. Every text from a recorder,
// the user or the journal is escaped, so a recorder named "<script>" is shown as that text.
std::string SnapshotHtml(const SiteSnapshot& snapshot);

// The record in the format named as its file ending: "json" (the snapshot itself), "csv" (the
// recorders) or "html" (the handover report). Callers check the name; any other gives JSON.
std::string SnapshotText(const SiteSnapshot& snapshot, std::string_view format);

// Text made safe for HTML element content and attribute values.
std::string HtmlEscape(const std::string& text);

}  // namespace vexor
