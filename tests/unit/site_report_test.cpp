#include "workflow/site_report.h"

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
    EXPECT_EQ(csv.rfind("mac,name,model,ip,netmask,gateway,mode,webPort,protocol,interface,listed\r\n", 0), 0u);
    EXPECT_NE(csv.find("02:00:00:00:00:01,\"Gate, north\",VXR-8,192.168.1.10,255.255.255.0,192.168.1.1,static,80,3,"
                       "192.168.1.2,yes\r\n"),
              std::string::npos);
    EXPECT_NE(csv.find(",\"<script>alert(\"\"x\"\")</script> \","), std::string::npos) << csv;
    EXPECT_EQ(Count(csv, "\r\n"), 3u);
}

}  // namespace
}  // namespace vexor
