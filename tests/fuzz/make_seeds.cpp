// Writes the committed seed corpora: real datagrams made by the same builders the
// program and the simulator use, so the fuzzers start from inputs that get past
// every length and magic check. Usage: fuzz_make_seeds <corpus directory>

#include "config/requests.h"
#include "sim/device_reply.h"
#include "fuzz_support.h"
#include "sim/sim_device.h"
#include "workflow/change_journal.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vexor;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kDeviceTime = 0x66554433;

class SeedWriter {
public:
    SeedWriter(std::filesystem::path root, std::string_view target) : dir_(std::move(root) / target) {
        std::filesystem::create_directories(dir_);
    }

    void Write(const std::string& name, const Bytes& bytes) {
        std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "fuzz_make_seeds: cannot write %s\n", (dir_ / name).c_str());
            ok_ = false;
        }
    }
    void Write(const std::string& name, std::string_view text) { Write(name, Bytes(text.begin(), text.end())); }
    bool ok() const { return ok_; }

private:
    std::filesystem::path dir_;
    bool ok_ = true;
};

sim::SimDevice Recorder() {
    sim::SimDevice device;
    device.name = "Recorder";
    device.model = "VXR-404K";
    device.mac = {0x02, 0x4e, 0x7a, 0xab, 0xcd, 0xef};
    device.ip = {192, 168, 0, 10};
    device.netmask = {255, 255, 255, 0};
    device.gateway = {192, 168, 0, 1};
    device.user = std::string(fuzz::kUser);
    device.password = std::string(fuzz::kPassword);
    return device;
}

// The low byte of the sequence picks the charset the fuzzer reads the names in.
std::uint16_t SequenceFor(std::string_view charset) {
    for (std::size_t k = 0; k < fuzz::kReplyCharsets.size(); ++k) {
        if (fuzz::kReplyCharsets[k] == charset) return static_cast<std::uint16_t>(k);
    }
    return 0;
}

bool WriteReplySeeds(const std::filesystem::path& root) {
    SeedWriter seeds(root, "fuzz_reply");
    sim::SimDevice device = Recorder();
    seeds.Write("reply_v1_static", sim::BuildDiscoveryReply(device, 1, 0, 0));

    device.dhcp = 1;
    seeds.Write("reply_v3_dhcp_clock_ahead", sim::BuildDiscoveryReply(device, 3, 5, kDeviceTime + 120));

    device = Recorder();
    device.linkFlags = 1;
    seeds.Write("reply_v1_pppoe", sim::BuildDiscoveryReply(device, 1, 0, 0));

    device = Recorder();
    device.name = "Caméra Entrée Nord";
    device.model = std::string(70, 'M');  // fills its field: no terminator before the MAC
    seeds.Write("reply_v3_utf8_names", sim::BuildDiscoveryReply(device, 3, 10, kDeviceTime - 3600));

    device = Recorder();
    device.name = "Cam\xe9ra \xab" "Entr\xe9" "e\xbb";
    seeds.Write("reply_v1_latin1_name", sim::BuildDiscoveryReply(device, 1, SequenceFor("ISO-8859-1"), 0));

    device.name = "\x93Lobby\x94 \x80 \x81";
    seeds.Write("reply_v1_cp1252_name", sim::BuildDiscoveryReply(device, 1, SequenceFor("CP1252"), 0));

    device.name = "\x83J\x83\x81\x83\x89 \xb6\xd2\xd7 \x81";
    seeds.Write("reply_v3_sjis_name", sim::BuildDiscoveryReply(device, 3, SequenceFor("SHIFT_JIS"), kDeviceTime));

    device.name = "\xc9\xe3\xcf\xf1\xbb\xfa \xff";
    seeds.Write("reply_v1_gbk_name", sim::BuildDiscoveryReply(device, 1, SequenceFor("GBK"), 0));

    device = Recorder();
    device.name = std::string(64, 'N');
    device.dhcp = 7;
    device.webPort = 65535;
    device.extra1 = {10, 0, 0, 1};
    device.extra2 = {255, 255, 255, 255};
    seeds.Write("reply_v1_no_mode_long_name", sim::BuildDiscoveryReply(device, 1, 0, 0));

    Bytes cut = sim::BuildDiscoveryReply(Recorder(), 1, 0, 0);
    cut.pop_back();
    seeds.Write("reply_cut_short", cut);
    const auto probeV1 = BuildDiscoveryProbeV1();
    seeds.Write("probe_v1", Bytes(probeV1.begin(), probeV1.end()));
    const auto probeV3 = BuildDiscoveryProbeV3(kDeviceTime);
    seeds.Write("probe_v3", Bytes(probeV3.begin(), probeV3.end()));
    return seeds.ok();
}

bool WriteAnswerSeeds(const std::filesystem::path& root) {
    SeedWriter seeds(root, "fuzz_answer");
    const sim::SimDevice device = Recorder();
    const std::uint16_t opcodes[] = {0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A6, 0x00A7, 0x00AA, 0x00C0};
    char name[32];
    for (const int version : {1, 3}) {
        for (const std::uint16_t opcode : opcodes) {
            std::snprintf(name, sizeof name, "answer_v%d_%04x_ok", version, opcode);
            seeds.Write(name, sim::BuildAnswer(device, version, opcode, 7, 0, kDeviceTime));
        }
        for (const std::uint16_t opcode : {kOpcodeSetNetwork, kOpcodeLogin, kOpcodeDiscovery}) {
            std::snprintf(name, sizeof name, "answer_v%d_%04x_refused", version, opcode);
            seeds.Write(name, sim::BuildAnswer(device, version, opcode, 7, 1, kDeviceTime));
        }
    }
    seeds.Write("yesno", std::string_view("yesno"));
    seeds.Write("yesno_and_more", std::string_view("yesno, and then some bytes"));
    Bytes cut = sim::BuildAnswer(device, 1, kOpcodeLogin, 7, 0, 0);
    cut.resize(17);
    seeds.Write("answer_without_status", cut);
    return seeds.ok();
}

bool WriteTextSeeds(const std::filesystem::path& root) {
    SeedWriter seeds(root, "fuzz_text");
    const std::pair<const char*, std::string_view> texts[] = {
        {"ip", "192.168.0.10"},
        {"ip_empty_part", "1..2.3"},
        {"ip_trailing_dot", "10.0.0.1."},
        {"ip_signs_blanks_overflow", " -1.+300.99999999999.\t4"},
        {"mask", "255.255.255.0"},
        {"mac", "00:1a:2b:3c:4d:5e"},
        {"mac_upper_case", "00:1A:2B:3C:4D:5E"},
        {"mac_long_parts", "123:fffff:g1:-:zz:0"},
        {"utf8_name", "Caméra Entrée — 北門"},
        {"latin1_bytes", "Cam\xe9ra"},
        {"overlong_and_surrogate", "\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80"},
        {"empty", ""},
    };
    for (const auto& [name, text] : texts) seeds.Write(name, text);
    return seeds.ok();
}

bool WriteJournalSeeds(const std::filesystem::path& root) {
    SeedWriter seeds(root, "fuzz_journal");
    JournalEntry entry;
    entry.at = "2026-12-16T07:50:26.120Z";
    entry.event = JournalEvent::Verified;
    entry.run = "20261216T075026120Z-1a2b";
    entry.mac = "02:4e:7a:00:00:01";
    entry.name = "Front door";
    entry.nameHex = "46726f6e7420646f6f72";
    entry.interfaceAddress = "eth0 (10.77.1.1)";
    entry.before = {"192.168.1.10", "255.255.255.0", "192.168.1.1", false};
    entry.after = {"192.168.1.51", "255.255.255.0", "192.168.1.1", false};
    entry.result = "verified";
    seeds.Write("verified", JournalLine(entry));
    entry.event = JournalEvent::Conflict;
    entry.after.dhcp = true;
    entry.result = "conflict";
    entry.reason = "2 devices answer at 192.168.1.51: this recorder and 02:4e:7a:00:00:09.";
    seeds.Write("conflict", JournalLine(entry));
    const std::pair<const char*, std::string_view> lines[] = {
        {"torn", R"({"at":"2026-12-16T07:50:26.120Z","event":"sen)"},
        {"wrong_type", R"({"at":"2026-12-16T07:50:26Z","event":"planned","old":{"ip":5,"dhcp":"no"}})"},
        {"escape_in_name", R"({"at":"2026-12-16T07:50:26Z","event":"planned","name":"Café [2J"})"},
        {"latin1_bytes", "{\"at\":\"2026-12-16\",\"event\":\"sent\",\"name\":\"Cam\xe9ra\"}"},
    };
    for (const auto& [name, text] : lines) seeds.Write(name, text);
    return seeds.ok();
}

bool WriteRequestSeeds(const std::filesystem::path& root) {
    SeedWriter seeds(root, "fuzz_sim_request");
    const sim::SimDevice device = Recorder();
    NetworkSettings settings;
    settings.newIp = {192, 168, 0, 20};
    settings.newNetmask = {255, 255, 255, 0};
    settings.deviceIp = device.ip;
    settings.mac = device.mac;
    settings.nameWire = device.name;
    settings.webPort = 80;
    settings.gateway = {192, 168, 0, 1};

    Bytes out;
    bool ok = true;
    const auto write = [&](const std::string& name, RequestError error) {
        ok = ok && error == RequestError::None;
        seeds.Write(name, out);
    };
    for (const int version : {1, 3}) {
        const std::string v = "_v" + std::to_string(version);
        write("login" + v, BuildLoginRequest(out, 1, fuzz::kPassword, device.ip, device.mac, fuzz::kUser, version,
                                             kDeviceTime));
        write("login_wrong_password" + v,
              BuildLoginRequest(out, 2, "not-it", device.ip, device.mac, fuzz::kUser, version, kDeviceTime));
        write("login_wrong_user" + v,
              BuildLoginRequest(out, 3, fuzz::kPassword, device.ip, device.mac, "guest", version, kDeviceTime));
        write("set_network" + v,
              BuildSetNetworkRequest(out, 4, settings, fuzz::kUser, fuzz::kPassword, version, kDeviceTime));
    }
    settings.dhcp = 1;
    settings.nameWire = "Caméra Entrée Nord";
    write("set_network_dhcp_v3",
          BuildSetNetworkRequest(out, 5, settings, fuzz::kUser, fuzz::kPassword, 3, kDeviceTime + 1));

    const auto probeV1 = BuildDiscoveryProbeV1();
    seeds.Write("probe_v1", Bytes(probeV1.begin(), probeV1.end()));
    const auto probeV3 = BuildDiscoveryProbeV3(kDeviceTime);
    seeds.Write("probe_v3", Bytes(probeV3.begin(), probeV3.end()));
    seeds.Write("discovery_reply", sim::BuildDiscoveryReply(device, 3, 0, kDeviceTime));
    return ok && seeds.ok();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus directory>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const bool ok = WriteReplySeeds(root) && WriteAnswerSeeds(root) && WriteTextSeeds(root) && WriteJournalSeeds(root) &&
                    WriteRequestSeeds(root);
    return ok ? 0 : 1;
}
