#include "workflow/site_report.h"

#include "discovery/device_view.h"
#include "support/site_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vexor {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(SiteReport, HtmlIsSelfContainedAndEscapesEveryOutsideText) {
    SiteSnapshot site = test::SampleSite();
    site.siteName = "<img src=x onerror=alert(1)>";
    site.changes[0].reason = "</td><script>bad()</script>";
    site.interfaces[0].name = "eth0\"><script>";
    const std::string html = SnapshotHtml(site);

    // Nothing from a recorder, the user or the journal became markup.
    EXPECT_EQ(Count(html, "<script"), 0u);
    EXPECT_EQ(Count(html, "<img"), 0u);
    EXPECT_NE(html.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;?"), std::string::npos);
    EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(html.find("&lt;/td&gt;&lt;script&gt;bad()&lt;/script&gt;"), std::string::npos);
    // Self-contained: no script, stylesheet, image or frame is fetched.
    for (const char* fetch : {"<link", " src=\"", "<iframe", "@import", "url("}) {
        EXPECT_EQ(Count(html, fetch), 0u) << fetch;
    }
    EXPECT_NE(html.find("<meta name=\"viewport\""), std::string::npos);
    EXPECT_NE(html.find("@media print"), std::string::npos);
}

TEST(SiteReport, HtmlCarriesEveryListedRecorderTheChangesAndWhatWasNotSearched) {
    SiteSnapshot site = test::SampleSite();
    for (int i = 0; i < 300; ++i) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "12:00:00:00:%02x:%02x", i / 256, i % 256);
        site.recorders.push_back(
            test::Recorder(mac, "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1)));
    }
    site.recorders[0].webPort = 8080;
    site.recorders[1].webPort = 0;
    SnapshotRecorder camera = test::Recorder("02:00:00:00:00:aa", "192.168.1.99", "Camera");
    camera.listed = false;
    site.recorders.push_back(camera);
    const std::string html = SnapshotHtml(site);

    const std::size_t start = html.find("<h2>Recorders");
    const std::string table = html.substr(start, html.find("<h2>Changes") - start);
    for (const SnapshotRecorder& r : site.recorders) {
        EXPECT_EQ(Count(table, ">" + r.mac + "<"), r.listed ? 1u : 0u) << r.mac;
        // Where a phone's page is too narrow for columns, each cell names its column itself.
        EXPECT_EQ(Count(table, "data-label=\"MAC\">" + r.mac + "<"), r.listed ? 1u : 0u) << r.mac;
    }
    EXPECT_EQ(Count(table, "data-label=\"Web address\">"), 302u);
    EXPECT_NE(html.find("Recorders (302)"), std::string::npos);
    EXPECT_NE(html.find("Other devices that answered: 1"), std::string::npos);
    // Which one: by its MAC, with its name, model and address.
    EXPECT_NE(html.find("<li>02:00:00:00:00:aa: Camera, " + camera.model + ", 192.168.1.99</li>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"http://192.168.1.10:8080\">192.168.1.10:8080</a>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"http://10.1.0.1\">10.1.0.1</a>"), std::string::npos);
    EXPECT_NE(html.find("no web port"), std::string::npos);
    EXPECT_EQ(Count(html, ":0/"), 0u);
    // The change: from, to and how it ended.
    EXPECT_NE(html.find("192.168.1.9 / 255.255.255.0, gateway 192.168.1.1"), std::string::npos);
    EXPECT_NE(html.find(">verified<"), std::string::npos);
    // The interface the search passed by, and why.
    EXPECT_NE(html.find("no (down)"), std::string::npos);
}

TEST(SiteReport, ChangesOfOneRunAndRecorderAreOneLineWithTheirLastOutcome) {
    SiteSnapshot site = test::SampleSite();
    JournalEntry sent = site.changes[0];
    sent.event = JournalEvent::Sent;
    sent.result.clear();
    JournalEntry refused = sent;
    refused.mac = "02:00:00:00:00:02";
    refused.event = JournalEvent::Refused;
    refused.reason = "wrong password";
    site.changes.insert(site.changes.begin(), sent);
    site.changes.push_back(refused);
    const std::string html = SnapshotHtml(site);
    EXPECT_EQ(Count(html, ">verified<"), 1u);
    EXPECT_EQ(Count(html, "sent, no answer recorded"), 0u);
    EXPECT_NE(html.find(">refused: wrong password<"), std::string::npos);
}

// A reason that names the outcome itself does not say it twice after the outcome's words.
TEST(SiteReport, AnOutcomeIsSaidOnce) {
    SiteSnapshot site = test::SampleSite();
    site.changes[0].event = JournalEvent::Interrupted;
    site.changes[0].reason = "Interrupted: the recorder accepted the new settings, which were not verified.";
    const std::string html = SnapshotHtml(site);
    EXPECT_NE(html.find(">interrupted: the recorder accepted the new settings, which were not verified.<"),
              std::string::npos);
    EXPECT_EQ(Count(html, "Interrupted"), 0u);
}

TEST(SiteReport, CsvQuotesWhatWouldSplitAFieldAndDropsControlCharacters) {
    SiteSnapshot site = test::SampleSite();
    site.recorders[0].name = "Gate, north";
    const std::string csv = SnapshotCsv(site);
    // The search's columns in its order, then the record's own; lines end as the search's do.
    EXPECT_EQ(csv.rfind(std::string(kDeviceCsvHeader) + ",listed,site,note\n", 0), 0u);
    EXPECT_EQ(csv.rfind("name,model,ip,netmask,gateway,mac,mode,webPort,protocolVersion,localAddress,", 0), 0u);
    EXPECT_NE(csv.find("\"Gate, north\",VXR-8,192.168.1.10,255.255.255.0,192.168.1.1,02:00:00:00:00:01,Static IP,80,3,"
                       "192.168.1.2,yes,\"Warehouse \"\"North\"\"\",Rack 2 second line\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\n\"<script>alert(\"\"x\"\")</script> \","), std::string::npos) << csv;
    EXPECT_EQ(Count(csv, "\n"), 3u);
    EXPECT_EQ(Count(csv, "\r"), 0u);
}

TEST(SiteReport, CsvAndReportNameTheModeAsTheListsDo) {
    const struct {
        const char* mode;
        const char* shown;
    } cases[] = {{"static", "Static IP"}, {"dhcp", "DHCP"}, {"pppoe", "PPPoE"}, {"none", "none"}};
    for (const auto& c : cases) {
        SiteSnapshot site = test::SampleSite();
        site.recorders.resize(1);
        site.recorders[0].mode = c.mode;
        EXPECT_NE(SnapshotCsv(site).find(std::string(",02:00:00:00:00:01,") + c.shown + ",80,"), std::string::npos)
            << c.mode;
        EXPECT_NE(SnapshotHtml(site).find(std::string("data-label=\"Mode\">") + c.shown + "<"), std::string::npos)
            << c.mode;
    }
}

// A spreadsheet runs a cell that begins with = + - or @ as a formula; a name is anybody's text.
TEST(SiteReport, CsvCellsASpreadsheetWouldRunAreText) {
    const struct {
        const char* name;
        const char* cell;
    } cases[] = {
        {"=HYPERLINK(\"http://x\",\"Door\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"Door\"\")\""},
        {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        // Tab and carriage return become spaces like every control character, and a formula
        // behind blanks is defused too: some spreadsheets drop the blanks.
        {"\t=1+2", "' =1+2"},
        {"\r-1", "' -1"},
        {"  @x", "'  @x"},
        // Only the first character counts; a plain name stays as it is.
        {"Door 2 = east", "Door 2 = east"},
        {"Lobby-1", "Lobby-1"},
    };
    for (const auto& c : cases) {
        SiteSnapshot site = test::SampleSite();
        site.recorders.resize(1);
        site.recorders[0].name = c.name;
        site.recorders[0].model = c.name;
        site.siteName = c.name;
        site.siteNote = c.name;
        const std::string csv = SnapshotCsv(site);
        const std::string row = csv.substr(csv.find('\n') + 1);
        EXPECT_EQ(row.rfind(std::string(c.cell) + ',' + c.cell + ",192.168.1.10,", 0), 0u) << c.name << "\n" << row;
        EXPECT_NE(row.find(std::string(",yes,") + c.cell + ',' + c.cell + '\n'), std::string::npos) << c.name;
    }
}

// The page's own rules that keep a long name from pushing the addresses off a screen, a phone
// or paper: the name cells break anywhere, the address cells never, and the table is laid out
// by its contents (a fixed layout would cut what does not fit the first row's widths).
TEST(SiteReport, HtmlNamesBreakAnywhereAndTheAddressColumnsStay) {
    SiteSnapshot site = test::SampleSite();
    site.recorders[0].name = "Entrance_Recorder_Building_North_Main_Gate_046";
    site.recorders[1].name = std::string(64, 'W');
    site.changes[0].name = site.recorders[1].name;
    const std::string html = SnapshotHtml(site);
    const std::string style = html.substr(html.find("<style>"), html.find("</style>") - html.find("<style>"));
    const auto rule = [&style](const std::string& selector) {
        const std::size_t at = style.find("\n" + selector);
        return at == std::string::npos ? std::string() : style.substr(at, style.find('}', at) - at);
    };
    EXPECT_NE(rule("td.name").find("overflow-wrap: anywhere"), std::string::npos) << style;
    EXPECT_NE(rule("td.name, td.model").find("overflow-wrap: anywhere"), std::string::npos) << style;
    EXPECT_NE(rule("td.mac, td.addr").find("white-space: nowrap"), std::string::npos) << style;
    EXPECT_EQ(Count(style, "table-layout"), 0u);
    EXPECT_EQ(Count(style, "nowrap"), 1u) << "only the address cells keep their text on one line";
    EXPECT_NE(style.find("@media print {\n  @page { size: auto;"), std::string::npos);

    // Every name cell is one of those; every address one that never breaks.
    EXPECT_EQ(Count(html, "<td class=\"name\" data-label=\"Name\">"), site.recorders.size());
    EXPECT_EQ(Count(html, "<td class=\"name\" data-label=\"Recorder\">"), site.changes.size());
    EXPECT_NE(html.find("<td class=\"name\" data-label=\"Name\">" + std::string(64, 'W') + "</td>"), std::string::npos);
    const std::size_t start = html.find("<h2>Recorders");
    const std::string recorders = html.substr(start, html.find("<h2>Changes") - start);
    for (const char* column : {"IP", "Netmask", "Gateway", "Web address"}) {
        EXPECT_EQ(Count(recorders, std::string("<td class=\"addr\" data-label=\"") + column + "\">"),
                  site.recorders.size())
            << column;
    }
    EXPECT_EQ(Count(html, "<td class=\"mac\" data-label=\"MAC\">"), site.recorders.size() + site.changes.size());
}

}  // namespace
}  // namespace vexor
