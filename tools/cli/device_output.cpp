#include "device_output.h"

#include "discovery/accessors.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vexor::cli {
namespace {

constexpr const char* kModelPrefix = "VXR";

// Device names come from the network: control characters would move the cursor or
// break a row, so people see them as '?'.
std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return out;
}

// Display width of UTF-8 text, one column per code point.
std::size_t Width(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::array<std::string, 10> Cells(const DeviceRow& r) {
    return {r.name,
            r.model,
            r.ip,
            r.netmask,
            r.gateway,
            r.mac,
            r.mode,
            std::to_string(r.webPort),
            std::to_string(r.protocolVersion),
            r.localAddress};
}

}  // namespace

DeviceRow MakeRow(const DeviceSearcher& searcher, int i) {
    const auto& record = searcher.records[static_cast<std::size_t>(i)];
    DeviceRow row;
    row.name = GetDeviceName(i, searcher);
    row.model = GetModelName(i, searcher);
    row.ip = GetIpText(i, searcher);
    row.netmask = GetNetmaskText(i, searcher);
    row.gateway = GetGatewayText(i, searcher);
    row.mac = GetMacText(i, searcher);
    row.mode = GetModeText(i, searcher);
    row.webPort = std::atoi(GetWebPortText(i, searcher).c_str());
    row.protocolVersion = record.protocolVersion;
    const auto k = static_cast<std::size_t>(record.interfaceIndex);
    if (k < searcher.endpoints.size()) row.localAddress = searcher.endpoints[k]->localAddress();
    return row;
}

std::vector<DeviceRow> ListedRows(const DeviceSearcher& searcher, bool all) {
    std::vector<DeviceRow> rows;
    for (int i = 0; i < searcher.deviceCount; ++i) {
        if (!searcher.records[static_cast<std::size_t>(i)].isUnique) continue;
        if (!all && GetModelName(i, searcher).compare(0, 3, kModelPrefix) != 0) continue;
        rows.push_back(MakeRow(searcher, i));
    }
    return rows;
}

void PrintTable(std::ostream& out, const std::vector<DeviceRow>& rows) {
    const std::array<std::string, 10> header{"NAME", "MODEL", "IP",  "NETMASK", "GATEWAY",
                                             "MAC",  "MODE",  "WEB", "VER",     "VIA"};
    std::vector<std::array<std::string, 10>> lines{header};
    for (const auto& row : rows) {
        auto cells = Cells(row);
        cells[0] = Printable(cells[0]);
        cells[1] = Printable(cells[1]);
        lines.push_back(cells);
    }
    std::array<std::size_t, 10> widths{};
    for (const auto& line : lines) {
        for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], Width(line[c]));
    }
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t c = 0; c < line.size(); ++c) {
            text += line[c];
            if (c + 1 < line.size()) text += std::string(widths[c] - Width(line[c]) + 2, ' ');
        }
        out << text << '\n';
    }
}

void PrintJson(std::ostream& out, const std::vector<DeviceRow>& rows) {
    auto array = nlohmann::json::array();
    for (const auto& r : rows) {
        array.push_back({{"name", r.name},
                         {"model", r.model},
                         {"ip", r.ip},
                         {"netmask", r.netmask},
                         {"gateway", r.gateway},
                         {"mac", r.mac},
                         {"mode", r.mode},
                         {"webPort", r.webPort},
                         {"protocolVersion", r.protocolVersion},
                         {"localAddress", r.localAddress}});
    }
    out << array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void PrintCsv(std::ostream& out, const std::vector<DeviceRow>& rows) {
    out << "name,model,ip,netmask,gateway,mac,mode,webPort,protocolVersion,localAddress\n";
    for (const auto& row : rows) {
        const auto cells = Cells(row);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            out << CsvField(cells[c]) << (c + 1 < cells.size() ? "," : "\n");
        }
    }
}

}  // namespace vexor::cli
