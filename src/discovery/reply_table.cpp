/*
 * Files each reply under its endpoint and tracks which row stands for each hardware address. Reset
 * must set the endpoint count before Add accepts anything; KeepView then attaches to the row Add
 * just marked, and Take empties the whole table.
 */
#include "discovery/reply_table.h"

#include <utility>

namespace vexor {
namespace {

std::uint64_t MacKey(const DeviceRecord& record) {
    std::uint64_t key = 0;
    // The first byte ends up highest: 00:11:22:33:44:55 gives 0x001122334455, which leaves the
    // bits from 48 up free for Add.
    for (std::size_t i = 0; i < 6; ++i) key = (key << 8) | record.info[info::kMacAddress + i];
    return key;
}

}  // namespace

bool StandsBefore(const DeviceRecord& candidate, const DeviceRecord& standing) {
    if (candidate.protocolVersion != standing.protocolVersion) {
        return candidate.protocolVersion > standing.protocolVersion;
    }
    return candidate.interfaceIndex < standing.interfaceIndex;
}

void ReplyTable::Reset(std::size_t endpoints) {
    rows_.assign(endpoints, {});
    standing_.clear();
    stored_.clear();
    // The row it pointed to went with the old rows.
    last_ = nullptr;
    count_ = 0;
}

ReplyTable::Added ReplyTable::Add(DeviceRecord record) {
    last_ = nullptr;
    const std::uint64_t mac = MacKey(record);
    const auto endpoint = static_cast<std::size_t>(record.interfaceIndex);
    // 48 bits of address, one of version, the rest the endpoint: the table holds what one
    // round that lost nothing would have left, whichever rounds' replies came through.
    const std::uint64_t key = mac | (std::uint64_t{record.protocolVersion == 3} << 48) | (std::uint64_t{endpoint} << 49);
    // The range test comes first, so a bad endpoint leaves no key behind; a negative index turns
    // huge in the cast and is refused here too.
    if (endpoint >= rows_.size() || !stored_.insert(key).second) return Added::Repeat;
    auto& rows = rows_[endpoint];
    const Place place{endpoint, rows.size()};
    const auto [seen, isNew] = standing_.try_emplace(mac, place);
    // The pointer survives the push_back below, even into the same deque, because adding at the
    // end of a deque moves no element.
    DeviceRecord* before = isNew ? nullptr : &rows_[seen->second.endpoint][seen->second.row].record;
    const bool stands = before == nullptr || StandsBefore(record, *before);
    record.isUnique = stands ? 1 : 0;
    rows.push_back({std::move(record), std::nullopt});
    ++count_;
    if (!stands) return Added::Extra;
    // If version 1 through endpoint 0 stands and version 3 arrives through endpoint 1, the old row
    // stays in the table with isUnique 0 and the new one takes its place.
    if (before != nullptr) {
        before->isUnique = 0;
        seen->second = place;
    }
    last_ = &rows.back();
    return Added::Stands;
}

void ReplyTable::KeepView(DeviceView view) {
    if (last_ != nullptr) last_->view = std::move(view);
}

void ReplyTable::Take(std::vector<DeviceRecord>& records, std::vector<std::optional<DeviceView>>& views) {
    records.clear();
    views.clear();
    records.reserve(count_);
    views.reserve(count_);
    for (auto& rows : rows_) {
        for (Row& row : rows) {
            records.push_back(row.record);
            views.push_back(std::move(row.view));
        }
    }
    // Keeps the endpoint count, so the table can accept replies again at once.
    Reset(rows_.size());
}

}  // namespace vexor
