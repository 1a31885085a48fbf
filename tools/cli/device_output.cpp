#include "device_output.h"

#include "discovery/accessors.h"
#include "workflow/plan_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cwchar>
#include <locale.h>
#include <wchar.h>

namespace vexor::cli {
namespace {

// Columns that a terminal gives UTF-8 text: two for East Asian wide characters, none
// for combining marks, as glibc's wcwidth says under a UTF-8 locale. That locale is
// used by this thread only and only while the object lives, so nothing else changes
// how it reads text. Without it, each code point counts one column.
class DisplayColumns {
public:
    DisplayColumns() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        if (utf8_ != nullptr) previous_ = uselocale(utf8_);
    }
    ~DisplayColumns() {
        if (utf8_ == nullptr) return;
        uselocale(previous_);
        freelocale(utf8_);
    }
    DisplayColumns(const DisplayColumns&) = delete;
    DisplayColumns& operator=(const DisplayColumns&) = delete;

    std::size_t Width(const std::string& text) const {
        if (utf8_ == nullptr) {
            return static_cast<std::size_t>(std::count_if(
                text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        }
        std::size_t width = 0;
        std::mbstate_t state{};
        for (std::size_t at = 0; at < text.size();) {
            wchar_t c = 0;
            const std::size_t length = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
            if (length == 0 || length > text.size() - at) {
                // Not valid UTF-8 (cannot happen after the wire conversion): one column a byte.
                state = std::mbstate_t{};
                ++width;
                ++at;
                continue;
            }
            const int columns = wcwidth(c);
            width += columns < 0 ? 1 : static_cast<std::size_t>(columns);
            at += length;
        }
        return width;
    }

private:
    locale_t utf8_;
    locale_t previous_ = nullptr;
};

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

DeviceRow MakeRow(const LiveReply& reply, const std::string& charset) {
    return ViewOfRecord(reply.record, reply.localAddress, charset);
}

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
    const DisplayColumns columns;
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], columns.Width(row[c]));
    }
    for (const auto& row : rows) {
        std::string text;
        for (std::size_t c = 0; c < row.size(); ++c) {
            text += row[c];
            if (c + 1 < row.size()) text += std::string(widths[c] - columns.Width(row[c]) + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << '\n';
    }
}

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
    out << array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void PrintCsv(std::ostream& out, const std::vector<DeviceRow>& rows) {
    // Exact for scripts: nothing is changed for a spreadsheet's sake, unlike the site record's CSV.
    out << kDeviceCsvHeader << '\n';
    for (const auto& row : rows) {
        const auto cells = PrintableCells(row);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            out << CsvField(cells[c]) << (c + 1 < cells.size() ? "," : "\n");
        }
    }
}

}  // namespace vexor::cli
