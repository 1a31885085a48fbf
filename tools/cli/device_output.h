#pragma once

#include "discovery/device_searcher.h"
#include "discovery/device_view.h"

#include <nlohmann/json_fwd.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace vexor::cli {

// One found device as the CLI prints it: the view the window lists, too.
using DeviceRow = DeviceView;

// Whether a device of this model is listed: a recorder of the VXR range, or any with `all`.
bool IsListedModel(const std::string& model, bool all);

// The text with control characters shown as '?', as the table and CSV show names.
std::string PrintableText(const std::string& text);

// One row as the JSON output writes it.
nlohmann::json RowJson(const DeviceRow& row);

// The rows the window would list (unique records whose model begins with "VXR", in
// table order), or with `all` every unique record.
std::vector<DeviceRow> ListedRows(const DeviceSearcher& searcher, bool all);

void PrintTable(std::ostream& out, const std::vector<DeviceRow>& rows);
// Rows of cells in columns two spaces apart, padded by the columns a terminal gives each cell,
// without trailing blanks. The cells are printed as they are: make them printable first.
void PrintColumns(std::ostream& out, const std::vector<std::vector<std::string>>& rows);
void PrintJson(std::ostream& out, const std::vector<DeviceRow>& rows);
void PrintCsv(std::ostream& out, const std::vector<DeviceRow>& rows);

}  // namespace vexor::cli
