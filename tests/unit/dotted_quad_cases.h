#pragma once

// Dotted quads and how inet_pton reads them: Ipv4::Parse promises the same reading on every
// system, and the POSIX test holds the system's own reader to it.

#include <string>

namespace vexor {

struct DottedQuadCase {
    std::string text;
    const char* read;  // nullptr: no address
};

inline const DottedQuadCase kDottedQuadCases[] = {
    {"192.168.1.10", "192.168.1.10"},
    {"0.0.0.0", "0.0.0.0"},
    {"255.255.255.255", "255.255.255.255"},
    {"10.0.0.0", "10.0.0.0"},
    {"010.0.0.1", nullptr},  // a leading zero: octal to some readers, refused
    {"1.2.3.04", nullptr},
    {"00.0.0.0", nullptr},
    {"256.0.0.1", nullptr},
    {"1.2.3.256", nullptr},
    {"1.2.3", nullptr},
    {"1.2", nullptr},
    {"1234", nullptr},
    {"1.2.3.4.5", nullptr},
    {" 1.2.3.4", nullptr},
    {"1.2.3.4 ", nullptr},
    {"1. 2.3.4", nullptr},
    {"1.2.3.4.", nullptr},
    {".1.2.3.4", nullptr},
    {"1..2.3", nullptr},
    {"", nullptr},
    {"a.b.c.d", nullptr},
    {"+1.2.3.4", nullptr},
    {"1.2.3.-4", nullptr},
    {"0x1.2.3.4", nullptr},
    {std::string("1.2.3.4\0", 8), nullptr},
    {"1.2.3.4/24", nullptr},
    {"1111111111111111.2.3.4", nullptr},
    };

}  // namespace vexor
