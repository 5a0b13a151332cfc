// AddressKey: what counts as one source address for the per-address limits. An IPv4 address
// (also one mapped into IPv6) is itself; an IPv6 address counts by its /64 network, the block a
// single subscriber is usually given, so one host cannot pass as many by changing its low bits.
#pragma once

#include <asio/ip/address.hpp>
#include <cstdint>
#include <functional>

namespace Wispmarsh::Server {

struct AddressKey {
    uint64_t high = 0;
    uint64_t low = 0;

    static AddressKey Of(const asio::ip::address& address) {
        AddressKey key;
        asio::ip::address_v6::bytes_type bytes{};
        if (address.is_v4()) {
            key.low = 0xFFFF00000000ull | address.to_v4().to_uint();
            return key;
        }
        const auto v6 = address.to_v6();
        if (v6.is_v4_mapped()) {
            return Of(asio::ip::make_address_v4(asio::ip::v4_mapped, v6));
        }
        bytes = v6.to_bytes();
        for (int i = 0; i < 8; ++i) {
            key.high = key.high << 8 | bytes[static_cast<size_t>(i)];
        }
        return key;
    }
    bool operator==(const AddressKey&) const = default;
};

struct AddressKeyHash {
    size_t operator()(const AddressKey& key) const {
        return std::hash<uint64_t>()(key.high * 0x9E3779B97F4A7C15ull ^ key.low);
    }
};

}  // namespace Wispmarsh::Server
