// The game's reading of the server's handshake reply, from arbitrary bytes: an endpoint or a
// ConnectorError. An endpoint taken must be one datagrams can go to, and the reply written
// anew for it must read back as the same endpoint.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "net/Vantorel.Serialization/Serializer.h"
#include "net/connectors/HandshakeReply.h"
#include "net/connectors/NetConnector.h"

namespace {

using Vantorel::Wispmarsh::Connectors::ConnectorError;
using Vantorel::Wispmarsh::Connectors::ReadHandshakeReply;

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto requestAddress = asio::ip::make_address("192.0.2.7");
    asio::ip::udp::endpoint endpoint;
    try {
        endpoint = ReadHandshakeReply(std::span<const uint8_t>(data, size), requestAddress);
    } catch (const ConnectorError&) {
        return 0;
    }
    const auto address = endpoint.address();
    if (endpoint.port() == 0 || address.is_unspecified() || address.is_multicast()) {
        Fail("a reply was taken that sends the datagrams nowhere");
    }
    for (const std::string& text : {std::string(), address.to_string()}) {
        if (text.empty() && address != requestAddress) continue;
        Vantorel::Serialization::Serializer writer;
        writer.Serialize(text, static_cast<int32_t>(endpoint.port()));
        const auto again = writer.CopyData();
        try {
            if (ReadHandshakeReply(again, requestAddress) != endpoint)
                Fail("the reply written anew reads otherwise");
        } catch (const ConnectorError&) {
            Fail("the reply written anew is refused");
        }
    }
    return 0;
}
