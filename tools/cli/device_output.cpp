/*
 * Turns a search's records into rows and writes them as a table, CSV or JSON. ListedRows applies
 * the recorder filter, and the printers take whatever rows they are given. Table and CSV draw on
 * the same cells, with control characters replaced, while JSON is built from the raw fields and
 * leaves escaping to the library.
 */
#include "device_output.h"

#include "discovery/accessors.h"
#include "platform/display_width.h"
#include "workflow/plan_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vexor::cli {
namespace {

// The order here is the column order of both table and CSV, so a change must also reach the header
// in PrintTable and kDeviceCsvHeader.
std::array<std::string, 10> Cells(const DeviceRow& r) {
    return {r.name,
            r.model,
            r.ip,
            r.netmask,
            r.gateway,
            r.mac,
            ModeWords(r.mode),
            std::to_string(r.webPort),
            std::to_string(r.protocolVersion),
            r.localAddress};
}

std::array<std::string, 10> PrintableCells(const DeviceRow& r) {
    auto cells = Cells(r);
    for (auto& cell : cells) cell = ControlFreeText(cell);
    return cells;
}

}  // namespace

std::string PrintableText(const std::string& text) {
    return ControlFreeText(text);
}

bool IsListedModel(const std::string& model, bool all) {
    return all || IsRecorderModel(model);
}

std::vector<DeviceRow> ListedRows(const DeviceSearcher& searcher, bool all) {
    std::vector<DeviceRow> rows = ViewsOfSearch(searcher);
    if (!all) std::erase_if(rows, [](const DeviceRow& row) { return !row.isRecorder; });
    return rows;
}

void PrintTable(std::ostream& out, const std::vector<DeviceRow>& rows) {
    std::vector<std::vector<std::string>> lines{
        {"NAME", "MODEL", "IP", "NETMASK", "GATEWAY", "MAC", "MODE", "WEB", "VER", "VIA"}};
    for (const auto& row : rows) {
        const auto cells = PrintableCells(row);
        lines.emplace_back(cells.begin(), cells.end());
    }
    PrintColumns(out, lines);
}

void PrintColumns(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; the widths grow to the longest one.
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
    for (const auto& row : rows) {
        std::string text;
        for (std::size_t c = 0; c < row.size(); ++c) {
            text += row[c];
            // The first pass took the maximum over these same cells, so the unsigned subtraction
            // cannot wrap. In a column 5 wide, a cell 3 wide gets 5 - 3 + 2 = 4 blanks.
            if (c + 1 < row.size()) text += std::string(widths[c] - DisplayWidth(row[c]) + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << '\n';
    }
}

// nameHex appears only here; the table and the CSV have no column for it.
nlohmann::json RowJson(const DeviceRow& r) {
    return {{"name", r.name},
            {"nameHex", r.nameHex},
            {"model", r.model},
            {"ip", r.ip},
            {"netmask", r.netmask},
            {"gateway", r.gateway},
            {"mac", r.mac},
            {"mode", ModeWords(r.mode)},
            {"webPort", r.webPort},
            {"protocolVersion", r.protocolVersion},
            {"localAddress", r.localAddress}};
}

void PrintJson(std::ostream& out, const std::vector<DeviceRow>& rows) {
    auto array = nlohmann::json::array();
    for (const auto& r : rows) array.push_back(RowJson(r));
    // With the replace handler, bytes that are not valid UTF-8 come out as U+FFFD; the default
    // handler would throw and lose the whole output.
    out << array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void PrintCsv(std::ostream& out, const std::vector<DeviceRow>& rows) {
    // Exact for scripts: nothing is changed for a spreadsheet's sake, unlike the site record's CSV.
    out << kDeviceCsvHeader << '\n';
    for (const auto& row : rows) {
        const auto cells = PrintableCells(row);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // The last cell takes the line end in place of a comma.
            out << CsvField(cells[c]) << (c + 1 < cells.size() ? "," : "\n");
        }
    }
}

}  // namespace vexor::cli
