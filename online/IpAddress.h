// IpAddress: a literal IPv4 or IPv6 address as the connectors take it, and the device's own
// addresses for the choice of address family.
//
//   auto ip = IpAddress::Parse("192.0.2.7");          // nullopt for a host name
//   if (IsIpv4available(DeviceAddresses())) ...
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Wispmarsh {

struct IpAddress {
    enum class Family { V4, V6 };

    std::string text;  // the normalised textual form ("::1", "192.0.2.7")
    Family family = Family::V4;

    static std::optional<IpAddress> Parse(std::string_view text);

    bool IsV4() const { return family == Family::V4; }
    bool IsLoopback() const;
    // The family as the connection log names it: "InterNetwork" or "InterNetworkV6".
    std::string_view FamilyName() const { return IsV4() ? "InterNetwork" : "InterNetworkV6"; }

    friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// The addresses of the device's network interfaces (a local call, it never waits on the network).
std::vector<IpAddress> DeviceAddresses();

// IPv4 counts when one address is IPv4, not loopback, and neither "0.0.0.*" nor link-local
// "169.254.*" (an interface without a real network). Logs each address and the answer.
bool IsIpv4available(const std::vector<IpAddress>& deviceAddresses);

}  // namespace Wispmarsh
