/*
 * Builds fixed snapshot data in memory: Recorder fills one listed recorder with shared defaults,
 * and SampleSite combines two of them with two interfaces and one journal entry.
 */
#include "support/site_fixture.h"

namespace vexor::test {

SnapshotRecorder Recorder(const std::string& mac, const std::string& ip, const std::string& name) {
    SnapshotRecorder r;
    r.mac = mac;
    r.name = name;
    r.model = "VXR-8";
    r.ip = ip;
    r.netmask = "255.255.255.0";
    r.gateway = "192.168.1.1";
    r.mode = "static";
    r.webPort = 80;
    r.protocol = 3;
    r.interface = "192.168.1.2";
    r.listed = true;
    return r;
}

SiteSnapshot SampleSite() {
    SiteSnapshot s;
    s.takenAt = "2026-12-16T07:50:26.120Z";
    s.siteName = "Warehouse \"North\"";
    s.siteNote = "Rack 2\nsecond line";
    s.host = "laptop";
    // This address is the one Recorder stores as interface, which ties both recorders to eth0 and
    // not to wlan0.
    s.interfaces.push_back({"eth0", "192.168.1.2", "255.255.255.0", true, "", "", 2});
    s.interfaces.push_back({"wlan0", "10.0.0.5", "255.255.255.0", false, "down", "", 0});
    s.recorders.push_back(Recorder("02:00:00:00:00:01", "192.168.1.10"));
    // A name no text format should trust: markup, a quote, a control character, Latin-1 bytes.
    SnapshotRecorder hostile = Recorder("02:00:00:00:00:02", "192.168.1.11", "<script>alert(\"x\")</script>\x01");
    // The hex holds nine bytes, fewer than the name, so neither field can be derived from the
    // other.
    hostile.nameHex = "3c7363726970743ee9";
    s.recorders.push_back(hostile);
    // The change ends at the first recorder's address and carries its hardware address and name,
    // so journal and list agree.
    JournalEntry change;
    change.at = "2026-12-16T07:51:00.000Z";
    change.event = JournalEvent::Verified;
    change.run = "r1";
    change.mac = "02:00:00:00:00:01";
    change.name = "Front door";
    change.before = {"192.168.1.9", "255.255.255.0", "192.168.1.1", false};
    change.after = {"192.168.1.10", "255.255.255.0", "192.168.1.1", false};
    change.result = "verified";
    s.changes.push_back(change);
    return s;
}

}  // namespace vexor::test
