// The simulated device's side of the protocol: whatever reaches its socket, a probe
// or a settings request of any shape, is read without crashing and without a verdict
// that gives away or ignores the credentials.

#include "config/crypto.h"
#include "fuzz_support.h"
#include "sim/request_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace {

using namespace vexor;
using namespace vexor::sim;
using fuzz::Require;

void CheckProbe(std::span<const std::uint8_t> datagram) {
    const std::optional<ProbeHead> probe = ReadProbe(datagram);
    if (!probe) return;
    // A probe is either a bare header, version 1, or a header with a time block, version 3; no
    // other length may be read as one.
    Require(datagram.size() == kHeaderSize || datagram.size() == kHeaderSize + kTimeBlockSize);
    Require(probe->version == (datagram.size() == kHeaderSize ? 1 : 3));
    Require(probe->sequence == GetLe16(datagram.data() + 2));
    Require(std::equal(probe->targetMac.begin(), probe->targetMac.end(), datagram.begin() + 6));
    // Probes and settings requests must not overlap: a datagram taken as one may not be readable
    // as the other.
    Require(!ReadRequestHead(datagram).has_value());
}

std::optional<RequestHead> CheckHead(std::span<const std::uint8_t> datagram) {
    // The marker shows whether the reason was written: a refusal has to replace it with some text,
    // and a success has to leave it untouched.
    std::string reason = "unset";
    const std::optional<RequestHead> head = ReadRequestHead(datagram, &reason);
    // The reason is optional, and leaving it out must not change the outcome.
    Require(ReadRequestHead(datagram, nullptr).has_value() == head.has_value());
    if (!head) {
        Require(!reason.empty() && reason != "unset");
        return head;
    }
    Require(reason == "unset");
    Require(head->version == 1 || head->version == 3);
    Require(head->bodySize == (head->kind == RequestKind::Login ? request::kLoginBodySize
                                                                : request::kSetNetworkBodySize));
    Require(head->bodyOffset == (head->version == 3 ? kHeaderSize + kTimeBlockSize : kHeaderSize));
    // The size must match exactly, so trailing bytes are refused. CheckBase64 relies on this when
    // it cuts the body out of the datagram.
    Require(datagram.size() == head->bodyOffset + head->bodySize);
    Require(std::equal(head->targetMac.begin(), head->targetMac.end(), datagram.begin() + 6));
    return head;
}

// Looks for fuzz::kPassword only, so it is meaningful just for a request decoded with that
// password.
bool MentionsPassword(const DecodedRequest& decoded) {
    const auto mentions = [](const std::string& text) { return text.find(fuzz::kPassword) != std::string::npos; };
    return mentions(decoded.reason) || std::any_of(decoded.notes.begin(), decoded.notes.end(), mentions);
}

void CheckDecode(std::span<const std::uint8_t> datagram, const std::optional<RequestHead>& head) {
    const DecodedRequest decoded = DecodeRequest(datagram, fuzz::kUser, fuzz::kPassword);
    // Both readers must agree on what a request is. This also guarantees that the head holds a
    // value once the early return below is passed.
    Require((decoded.verdict == Verdict::NotARequest) == !head.has_value());
    Require(!MentionsPassword(decoded));
    if (decoded.verdict == Verdict::NotARequest) {
        Require(!decoded.reason.empty());
        return;
    }
    Require(decoded.head.sequence == head->sequence && decoded.head.kind == head->kind);
    if (decoded.verdict != Verdict::Accepted) {
        Require(!decoded.reason.empty());
        return;
    }
    Require(decoded.reason.empty());
    if (head->kind == RequestKind::SetNetwork) {
        Require(decoded.network.name.size() <= 64);
        Require(decoded.network.name.find('\0') == std::string::npos);
    }

    // What one password opens, another must not: the same bytes checked against a
    // different password, and against one too long to make a key from.
    const DecodedRequest other = DecodeRequest(datagram, fuzz::kUser, "another-pass");
    // The verdict must be exactly WrongPassword here, while for a different user name further down
    // any verdict except acceptance will do.
    Require(other.verdict == Verdict::WrongPassword);
    const std::string tooLong(300, 'p');
    Require(DecodeRequest(datagram, fuzz::kUser, tooLong).verdict == Verdict::WrongPassword);
    Require(DecodeRequest(datagram, "someone-else", fuzz::kPassword).verdict != Verdict::Accepted);
}

// Only canonical base64 decodes, so decoding and encoding again gives the field back.
void CheckBase64Field(std::span<const std::uint8_t> field) {
    const std::optional<std::string> decoded = DecodeBase64Field(field);
    if (!decoded) return;
    // The text ends at the first zero byte, or at the end of the field if there is none. "QQ=="
    // decodes to "A" and encodes back unchanged; "QR==" carries stray bits that would be lost, so
    // it must not decode.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    const std::string encoded(field.begin(), end);
    Require(Base64Encode(reinterpret_cast<const std::uint8_t*>(decoded->data()), decoded->size()) == encoded);
}

void CheckBase64(std::span<const std::uint8_t> datagram, const std::optional<RequestHead>& head) {
    // The start of every datagram is tried as a field, even when it is no request, so the decoder
    // also sees arbitrary bytes. The minimum keeps the cut within short datagrams.
    CheckBase64Field(datagram.first(std::min<std::size_t>(datagram.size(), request::kFieldSize)));
    if (!head) return;
    const auto body = datagram.subspan(head->bodyOffset, head->bodySize);
    CheckBase64Field(body.subspan(request::kUserField, request::kFieldSize));
    CheckBase64Field(body.subspan(request::kCredentialField, request::kFieldSize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    CheckProbe(datagram);
    // The head read here feeds both later checks, so it must come from this same datagram: its
    // offset and size are used to slice it.
    const std::optional<RequestHead> head = CheckHead(datagram);
    CheckDecode(datagram, head);
    CheckBase64(datagram, head);
    return 0;
}
