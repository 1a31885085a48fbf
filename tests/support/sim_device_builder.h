#pragma once

#include "sim/sim_device.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace vexor::test {

// The simulated recorders of one unit test: "Recorder <n>", a VXR-404K with hardware address
// 02:4e:7a:00:<group>:<n> at 192.168.<subnet>.<n>/24 behind 192.168.<subnet>.1. Each test keeps a
// group and subnet of its own, so that a recorder in one test's log is never taken for another
// test's; what else sets its recorders apart (model, further addresses, clock) `finish` sets.
class SimDeviceBuilder {
public:
    using Finish = std::function<void(sim::SimDevice& device, std::uint8_t n)>;

    SimDeviceBuilder(std::uint8_t group, std::uint8_t subnet, Finish finish = {})
        : group_(group), subnet_(subnet), finish_(std::move(finish)) {}

    sim::SimDevice operator()(std::uint8_t n, int version, sim::Behaviour behaviour = sim::Behaviour::Normal,
                              std::string password = "") const {
        sim::SimDevice d;
        d.name = "Recorder " + std::to_string(n);
        d.model = "VXR-404K";
        d.mac = {0x02, 0x4e, 0x7a, 0x00, group_, n};
        d.ip = {192, 168, subnet_, n};
        d.netmask = {255, 255, 255, 0};
        d.gateway = {192, 168, subnet_, 1};
        d.protocolVersion = version;
        d.behaviour = behaviour;
        d.password = std::move(password);
        if (finish_) finish_(d, n);
        return d;
    }

    sim::SimDevice operator()(std::uint8_t n, int version, std::string password,
                              sim::Behaviour behaviour = sim::Behaviour::Normal) const {
        return (*this)(n, version, behaviour, std::move(password));
    }

    // Recorder n's hardware address as the programs print it.
    std::string Mac(std::uint8_t n) const {
        char text[18];
        std::snprintf(text, sizeof text, "02:4e:7a:00:%.2x:%.2x", group_, n);
        return text;
    }

private:
    std::uint8_t group_;
    std::uint8_t subnet_;
    Finish finish_;
};

}  // namespace vexor::test
