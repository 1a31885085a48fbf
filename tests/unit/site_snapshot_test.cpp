/*
 * Checks the site snapshot from three sides: as JSON text, as the two sides of a diff, and as the
 * product of a real search. Most cases start from the sample site of the shared fixture, change a
 * few fields on a copy and look at what the parser or the diff makes of it. The last one runs a
 * simulated fleet on loopback, searches it, and sends the result through writer and parser again.
 * A read hands back either a snapshot or an error text, so the tests check the optional before
 * they dereference it.
 */
#include "workflow/site_snapshot.h"

#include "discovery/accessors.h"
#include "sim/fleet.h"
#include "sim/simulator.h"
#include "support/loopback_search.h"
#include "support/site_fixture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace vexor {
namespace {

using test::Recorder;
using test::SampleSite;

// Changes are compared by the line the journal would write for them, so a difference that line
// does not carry goes unseen here. The size check must stay an ASSERT: it leaves this helper
// before the loop could index past the shorter list. It ends only the helper, not the calling
// test.
void ExpectSame(const SiteSnapshot& a, const SiteSnapshot& b) {
    EXPECT_EQ(a.schema, b.schema);
    EXPECT_EQ(a.takenAt, b.takenAt);
    EXPECT_EQ(a.siteName, b.siteName);
    EXPECT_EQ(a.siteNote, b.siteNote);
    EXPECT_EQ(a.host, b.host);
    EXPECT_EQ(a.interfaces, b.interfaces);
    EXPECT_EQ(a.recorders, b.recorders);
    ASSERT_EQ(a.changes.size(), b.changes.size());
    for (std::size_t i = 0; i < a.changes.size(); ++i) EXPECT_EQ(JournalLine(a.changes[i]), JournalLine(b.changes[i]));
}

TEST(SiteSnapshot, RoundTripsThroughAFileWithEveryField) {
    const SiteSnapshot site = SampleSite();
    const std::string path = ::testing::TempDir() + "/site_snapshot_round_trip.json";
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is read back.
        std::ofstream(path) << SnapshotJson(site);
    }
    const SnapshotRead read = ReadSnapshotFile(path);
    // Removed before the ASSERT below, which would return from the test and leave the file behind.
    std::remove(path.c_str());
    ASSERT_TRUE(read.snapshot.has_value()) << read.error;
    ExpectSame(*read.snapshot, site);
}

TEST(SiteSnapshot, WritesTheDocumentedShape) {
    // Keys and value types are pinned by hand here, because a round trip would still pass if
    // writer and parser both changed a key in the same way.
    const nlohmann::json json = nlohmann::json::parse(SnapshotJson(SampleSite()));
    EXPECT_EQ(json["schema"], 1);
    EXPECT_EQ(json["site"]["name"], "Warehouse \"North\"");
    EXPECT_EQ(json["machine"]["interfaces"][1]["skipped"], "down");
    EXPECT_FALSE(json["machine"]["interfaces"][0].contains("skipped"));
    EXPECT_EQ(json["recorders"][1]["nameHex"], "3c7363726970743ee9");
    EXPECT_EQ(json["recorders"][0]["webPort"], 80);
    EXPECT_EQ(json["recorders"][0]["mode"], "static");
    EXPECT_EQ(json["changes"][0]["event"], "verified");
    EXPECT_EQ(json["changes"][0]["new"]["ip"], "192.168.1.10");
}

TEST(SiteSnapshot, RefusesWhatIsNoSnapshotAndSaysWhy) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // Recorder numbers in the messages count from 1: in the last row the third entry repeats the
    // first, giving "recorder 3 ... of recorder 1".
    const Case cases[] = {
        {"", "empty: not a site snapshot"},
        {" \r\n", "empty: not a site snapshot"},
        {"{\"recorders\": []", "not JSON"},
        {"[1, 2]", "not a site snapshot"},
        {"{\"schema\": 1}", "not a site snapshot"},
        {"{\"schema\": 2, \"recorders\": []}", "schema 2, newer than this program reads (1)"},
        {"{\"schema\": \"1\", \"recorders\": []}", "\"schema\" is not a version number"},
        {"{\"schema\": 0, \"recorders\": []}", "\"schema\" is not a version number"},
        {"{\"schema\": 1, \"recorders\": {}}", "\"recorders\" is not an array"},
        {"{\"schema\": 1, \"recorders\": [{\"name\": \"x\"}]}", "recorder 1 is malformed"},
        {"{\"schema\": 1, \"recorders\": [{\"mac\": \"m\", \"webPort\": \"80\"}]}", "recorder 1 is malformed"},
        {"{\"schema\": 1, \"recorders\": [], \"changes\": [{\"event\": \"nonsense\"}]}", "not a journal entry"},
        {"{\"schema\": 1, \"recorders\": [{\"mac\": \"02:00:00:00:00:01\"}, {\"mac\": \"02:00:00:00:00:02\"}, "
         "{\"mac\": \"02:00:00:00:00:01\"}]}",
         "recorder 3 repeats the hardware address 02:00:00:00:00:01 of recorder 1"},
    };
    for (const Case& c : cases) {
        const SnapshotRead read = ParseSnapshot(c.text);
        EXPECT_FALSE(read.snapshot.has_value()) << c.text;
        // The reason is looked for as a part of the message, so the wording around it may change
        // freely.
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << c.text << " -> " << read.error;
    }
    const SnapshotRead missing = ReadSnapshotFile("/nonexistent/site.json");
    EXPECT_NE(missing.error.find("/nonexistent/site.json"), std::string::npos) << missing.error;
}

TEST(SiteSnapshot, OptionalFieldsMayBeAbsent) {
    // The hardware address is the one recorder field given; the refusal cases show that a recorder
    // with just a name is malformed.
    const SnapshotRead read = ParseSnapshot("{\"schema\": 1, \"recorders\": [{\"mac\": \"02:00:00:00:00:01\"}]}");
    ASSERT_TRUE(read.snapshot.has_value()) << read.error;
    EXPECT_EQ(read.snapshot->recorders.at(0).mac, "02:00:00:00:00:01");
    EXPECT_TRUE(read.snapshot->changes.empty());
}

TEST(SiteSnapshot, DiffNamesAddedMissingAndChangedFieldsByMac) {
    SiteSnapshot older = SampleSite();
    older.recorders.push_back(Recorder("02:00:00:00:00:03", "192.168.1.12", "Yard"));
    SiteSnapshot newer = SampleSite();
    newer.recorders[0].ip = "192.168.1.20";
    newer.recorders[0].webPort = 8080;
    // Heard through another card and protocol: the same recorder, no difference.
    newer.recorders[1].interface = "10.0.0.5";
    newer.recorders[1].protocol = 1;
    newer.recorders.push_back(Recorder("02:00:00:00:00:04", "192.168.1.13", "Gate"));

    // Expected from the edits above: the first recorder changed, the second is unchanged, Yard is
    // missing and Gate is added. The checks index by position, so they also fix the order:
    // changed, missing, added.
    const SnapshotDiff diff = DiffSnapshots(older, newer);
    ASSERT_EQ(diff.differences.size(), 3u);
    EXPECT_EQ(diff.unchanged, 1);
    EXPECT_EQ(diff.differences[0].kind, RecorderDifference::Kind::Changed);
    EXPECT_EQ(diff.differences[0].mac, "02:00:00:00:00:01");
    // Values are text on both sides, the port included, and the vector comparison makes the field
    // order count too.
    const std::vector<FieldChange> expected = {{"ip", "192.168.1.10", "192.168.1.20"}, {"webPort", "80", "8080"}};
    EXPECT_EQ(diff.differences[0].fields, expected);
    EXPECT_EQ(diff.differences[1].kind, RecorderDifference::Kind::Missing);
    EXPECT_EQ(diff.differences[1].name, "Yard");
    EXPECT_EQ(diff.differences[2].kind, RecorderDifference::Kind::Added);
    EXPECT_EQ(diff.differences[2].name, "Gate");

    const nlohmann::json json = nlohmann::json::parse(DiffJson(diff));
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0]["change"], "changed");
    EXPECT_EQ(json[0]["fields"]["ip"], nlohmann::json::array({"192.168.1.10", "192.168.1.20"}));
    // The port is a number again in JSON, although the field change holds it as text.
    EXPECT_EQ(json[0]["fields"]["webPort"], nlohmann::json::array({80, 8080}));
    EXPECT_EQ(json[1]["change"], "missing");
    EXPECT_FALSE(json[1].contains("fields"));
    EXPECT_EQ(json[2]["mac"], "02:00:00:00:00:04");

    EXPECT_TRUE(DiffSnapshots(newer, newer).differences.empty());
}

// A rename that only a character set tells apart (same display text, other bytes) is a change;
// the same bytes shown differently are not.
TEST(SiteSnapshot, NamesAreComparedByTheirBytes) {
    SiteSnapshot older = SampleSite();
    SiteSnapshot newer = SampleSite();
    // Just the last byte differs, e9 against e8, while the display name stays equal.
    newer.recorders[1].nameHex = "3c7363726970743ee8";
    const SnapshotDiff renamed = DiffSnapshots(older, newer);
    ASSERT_EQ(renamed.differences.size(), 1u);
    EXPECT_EQ(renamed.differences[0].fields.at(0).field, "name");

    // Starts from a fresh sample so that the bytes match again and the display text is the sole
    // difference.
    newer = SampleSite();
    newer.recorders[1].name = "shown another way";
    EXPECT_TRUE(DiffSnapshots(older, newer).differences.empty());
}

// A real search on loopback: every device of the table, with its name's bytes, its address mode
// in the snapshot's words, and the interface searched.
TEST(SiteSnapshot, OfASearchHoldsEveryDeviceTheirNameBytesAndTheInterface) {
    std::vector<sim::SimDevice> fleet = sim::GenerateFleet(3);
    fleet[0].name = "Cao\xe9";  // Latin-1
    fleet[1].linkFlags = 1;    // PPPoE
    fleet[2].dhcp = 1;
    fleet[2].model = "Camera 9";  // a device the lists leave out
    sim::Simulator simulator(fleet, {});
    ASSERT_TRUE(simulator.Start());
    SearchOptions options = test::LoopbackSearchOptions(simulator.Port());
    // With this character set the byte e9 is shown as the UTF-8 pair c3 a9, while nameHex keeps
    // the bytes as sent: 43 61 6f e9.
    options.charset = "ISO-8859-1";
    DeviceSearcher searcher(options);
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(test::WaitSearchDone(searcher));

    const SiteSnapshot site = SnapshotOfSearch(searcher);
    EXPECT_TRUE(IsJournalTime(site.takenAt)) << site.takenAt;
    ASSERT_EQ(site.interfaces.size(), 1u);
    EXPECT_EQ(site.interfaces[0].address, "127.0.0.1");
    EXPECT_TRUE(site.interfaces[0].searched);
    // Replies are counted one by one, not per device: with 4 rounds this would be 12, though the
    // table below still holds 3 recorders.
    EXPECT_EQ(site.interfaces[0].replies, 3 * kSearchRounds);  // each recorder answers every round
    ASSERT_EQ(site.recorders.size(), 3u);
    std::map<std::string, SnapshotRecorder> byMac;
    // Keyed by MAC so that the checks do not depend on the order in which devices answered; at()
    // throws if one is absent.
    for (const SnapshotRecorder& r : site.recorders) byMac[r.mac] = r;
    const SnapshotRecorder& latin = byMac.at(FormatMac(fleet[0].mac.data()));
    EXPECT_EQ(latin.name, "Cao\xc3\xa9");
    EXPECT_EQ(latin.nameHex, "43616fe9");
    EXPECT_EQ(latin.mode, "static");
    EXPECT_EQ(latin.interface, "127.0.0.1");
    EXPECT_TRUE(latin.listed);
    EXPECT_EQ(byMac.at(FormatMac(fleet[1].mac.data())).mode, "pppoe");
    EXPECT_EQ(byMac.at(FormatMac(fleet[2].mac.data())).mode, "dhcp");
    // Left out of the lists but still in the snapshot, marked by this flag.
    EXPECT_FALSE(byMac.at(FormatMac(fleet[2].mac.data())).listed);

    // And back: what was written is what is read.
    const SnapshotRead read = ParseSnapshot(SnapshotJson(site));
    ASSERT_TRUE(read.snapshot.has_value()) << read.error;
    EXPECT_EQ(read.snapshot->recorders, site.recorders);
}

}  // namespace
}  // namespace vexor
