// Rotating the server's key pair: stop the server, put a new key in the key file's place (or
// remove it, and the server makes one), start it again. Players keep their accounts (only the
// hash of a secure id is stored), and what was encrypted for the old key no longer opens.
#include <gtest/gtest.h>

#include "net/connectors/testing/ClientFlow.h"
#include "tests/connectors/TestServer.h"

namespace {

using Vantorel::Wispmarsh::Connectors::Testing::ClientFlow;
using Vantorel::Wispmarsh::Connectors::Testing::Transport;

TEST(KeyRotation, PlayersLogInWithTheNewKeyAndTheOldKeysCipherTextsNoLongerOpen) {
    WispmarshTest::TestServer server;
    ClientFlow::Options options;
    options.port = server.Port();
    const auto created = ClientFlow::Run(options, 5000);
    ASSERT_TRUE(created.ok) << created.error;
    ASSERT_FALSE(created.secureId.empty());
    const auto oldModulus = server.Keys().Modulus();
    // What an eavesdropper may have kept from an earlier login.
    const std::string captured = server.Keys().Encrypt(created.secureId);
    ASSERT_EQ(server.Keys().Decrypt(captured), created.secureId);

    server.Stop();
    std::filesystem::remove(server.Config().keyFile);
    server.Start();
    EXPECT_NE(server.Keys().Modulus(), oldModulus);
    EXPECT_TRUE(server.Keys().Created());
    EXPECT_NE(server.Keys().Decrypt(captured), created.secureId);

    options.secureId = created.secureId;
    for (auto transport : {Transport::Tcp, Transport::Udp}) {
        options.transport = transport;
        const auto again = ClientFlow::Run(options, 5000);
        ASSERT_TRUE(again.ok) << again.error;
        EXPECT_EQ(again.record.Id, created.record.Id);
        EXPECT_TRUE(again.secureId.empty());  // a login, not a new player
    }
    EXPECT_EQ(server.Store().PlayerCount(), 1);
}

}  // namespace
