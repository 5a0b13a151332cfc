/*
 * Turns address text into a normalised value and lists the device's interface addresses in the
 * same form. IsIpv4available then judges such a list by text prefixes, which relies on that normal
 * form.
 */
#include "online/IpAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>

#include "engine/core/Log.h"
#include "shell/Format.h"

namespace Wispmarsh {

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
    // inet_pton needs a terminated string; anything longer than an IPv6 text is no address.
    if (text.empty() || text.size() > INET6_ADDRSTRLEN) return std::nullopt;
    const std::string input(text);
    char buffer[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    // Parsing and printing back gives one spelling per address: "0:0:0:0:0:0:0:1" becomes "::1",
    // the form IsLoopback compares with.
    if (inet_pton(AF_INET, input.c_str(), &v4) == 1 && inet_ntop(AF_INET, &v4, buffer, sizeof buffer)) {
        return IpAddress{buffer, Family::V4};
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, input.c_str(), &v6) == 1 && inet_ntop(AF_INET6, &v6, buffer, sizeof buffer)) {
        return IpAddress{buffer, Family::V6};
    }
    return std::nullopt;
}

bool IpAddress::IsLoopback() const {
    if (IsV4()) return text.rfind("127.", 0) == 0;
    return text == "::1";
}

std::vector<IpAddress> DeviceAddresses() {
    std::vector<IpAddress> addresses;
    ifaddrs* list = nullptr;
    // A failed query gives an empty list, which IsIpv4available answers with false.
    if (getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface may have no address at all, so this comes before the family is read.
        if (!entry->ifa_addr) continue;
        char buffer[INET6_ADDRSTRLEN] = {};
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof buffer))
                addresses.push_back({buffer, IpAddress::Family::V4});
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            if (inet_ntop(AF_INET6, &in6->sin6_addr, buffer, sizeof buffer))
                addresses.push_back({buffer, IpAddress::Family::V6});
        }
    }
    // The list belongs to the caller of getifaddrs; the texts were copied out, so nothing returned
    // points into it.
    freeifaddrs(list);
    return addresses;
}

bool IsIpv4available(const std::vector<IpAddress>& deviceAddresses) {
    bool available = false;
    for (const IpAddress& address : deviceAddresses) {
        Engine::Log::Info("Host IP: " + address.text);
        if (address.IsV4() && !address.IsLoopback() && address.text.rfind("0.0.0.", 0) != 0 &&
            address.text.rfind("169.254", 0) != 0) {
            available = true;
        }
    }
    Engine::Log::Info(Format("IPv4 available: {0}", {available}));
    return available;
}

}  // namespace Wispmarsh
