/*
 * Turns the server's handshake reply into the endpoint for later datagrams. The text and port are
 * read first, then the port, the text's length and the address are checked in turn, and a reply
 * that fails a check ends in a ConnectorError.
 */
#include "net/connectors/HandshakeReply.h"

#include <asio/ip/address.hpp>
#include <string>

#include "net/Vantorel.Serialization/Serializer.h"
#include "net/connectors/NetConnector.h"

namespace Vantorel::Wispmarsh::Connectors {

asio::ip::udp::endpoint ReadHandshakeReply(std::span<const uint8_t> reply,
                                           const asio::ip::address& requestAddress) {
    std::string addressText;
    int32_t port = 0;
    // Reader errors are rethrown as ConnectorError, so a short reply looks to the caller like any
    // other bad one.
    try {
        Serialization::Serializer reader(reply);
        addressText = reader.GetString();
        port = reader.GetInt();
    } catch (const std::exception& e) {
        throw ConnectorError(std::string("unreadable handshake reply: ") + e.what());
    }
    // Checked while still an int32: narrowed to uint16_t first, 65536 would become 0 and 65537
    // would pass as port 1.
    if (port <= 0 || port > 65535) {
        throw ConnectorError("handshake reply with port " + std::to_string(port));
    }
    if (addressText.size() > static_cast<size_t>(MaxHandshakeAddressLength)) {
        throw ConnectorError("handshake reply with an address text of " + std::to_string(addressText.size()) +
                             " bytes");
    }
    if (addressText.empty()) {
        return {requestAddress, static_cast<uint16_t>(port)};
    }
    std::error_code error;
    // The error_code overload reports bad text without throwing asio's own exception, so the error
    // below can quote the text.
    const auto address = asio::ip::make_address(addressText, error);
    if (error) {
        throw ConnectorError("handshake reply with the address \"" + addressText + "\"");
    }
    // 0.0.0.0 would reach this host, a group or broadcast address many: the server never means either.
    const bool broadcast = address.is_v4() && address.to_v4() == asio::ip::address_v4::broadcast();
    if (address.is_unspecified() || address.is_multicast() || broadcast) {
        throw ConnectorError("handshake reply with the address " + address.to_string() +
                             ", which no datagram goes to");
    }
    return {address, static_cast<uint16_t>(port)};
}

}  // namespace Vantorel::Wispmarsh::Connectors
