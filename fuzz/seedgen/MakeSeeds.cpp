// wispmarsh-fuzz-seeds <fuzz/seeds>: writes the seed inputs of the server, connection and save
// fuzzers from the code's own encoders - the client's commands and encryption with the fuzzing
// key, its datagrams through a client's UDP stack, the server's handshake answer, the cloud save
// and the save tool's JSON of a real player file. Re-run after a format change.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/Vantorel.Commands/CommandObjectWriter.h"
#include "net/Vantorel.Commands/UdpCommandObjectWriteHandler.h"
#include "net/Vantorel.Serialization/Serializer.h"
#include "net/Vantorel.UDP/NetManager.h"
#include "net/Vantorel.Wispmarsh.Common/AsymmetricCryptoUtil.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"
#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"
#include "net/Vantorel.Wispmarsh.Common/RSAParameters.h"
#include "player/CloudSaveService.h"
#include "player/nrbf/PlayerDataFormat.h"
#include "player/nrbf/PlayerDataJson.h"
#include "server/ServerConfig.h"
#include "server/ServerKeys.h"
#include "server/UdpHandshake.h"

namespace {

namespace fs = std::filesystem;
using Vantorel::Commands::CommandObjectWriter;
using Vantorel::Serialization::ObjectRef;
using Vantorel::Wispmarsh::Common::DTOs::PlayerData;
using Vantorel::Wispmarsh::Common::Enums::Command;
using Bytes = std::vector<uint8_t>;

fs::path out;

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(out / target);
    std::ofstream file(out / target / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(const std::string& text) {
    return {text.begin(), text.end()};
}

// A command body as the client's UDP connector builds it.
Bytes Body(Command command, std::initializer_list<ObjectRef> objects) {
    CommandObjectWriter writer;
    if (!Vantorel::UDP::CommandObjectWriteHandler::NetSerialize(writer, command, objects)) std::abort();
    return Bytes(writer.DataContainer().begin(), writer.DataContainer().begin() + writer.Position());
}

// Commands as the command-logic fuzzer reads them: a 2-byte little-endian length before each.
Bytes Conversation(const std::vector<Bytes>& bodies) {
    Bytes bytes;
    for (const auto& body : bodies) {
        bytes.push_back(static_cast<uint8_t>(body.size()));
        bytes.push_back(static_cast<uint8_t>(body.size() >> 8));
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    return bytes;
}

// The datagrams a client's UDP stack sends for these commands, each as the session fuzzer reads
// them: [endpoint][2-byte big-endian length][bytes], after its flags byte.
Bytes Datagrams(uint8_t flags, uint8_t endpoint, const std::vector<Bytes>& bodies, bool disconnect) {
    std::vector<Bytes> sent;
    auto keep = [&](const uint8_t* p, int32_t n) { sent.emplace_back(p, p + n); };
    auto ping = std::make_unique<Vantorel::UDP::PingHandler>(500, 3);
    auto messages = std::make_unique<Vantorel::UDP::MessageHandler>(
        200, 100, 8000, [&](const Vantorel::UDP::ReliablePacket& p) { keep(p.data.data(), p.dataLength); },
        keep, 100, 6, [] {}, ping.get());
    Vantorel::UDP::NetManager manager(std::move(ping), std::move(messages), keep,
                                      Vantorel::UDP::NetManager::PossibleMtu[0], 0);
    for (size_t i = 0; i < bodies.size(); ++i) {
        if (disconnect && i + 1 == bodies.size()) {
            manager.SendUnreliablePacket(bodies[i].data(), 0, static_cast<int32_t>(bodies[i].size()));
        } else {
            manager.MessageHandler->SendMessage(bodies[i].data(), 0, static_cast<int32_t>(bodies[i].size()));
        }
    }
    manager.MessageHandler->ClearMessages();
    Bytes bytes{flags};
    for (const auto& d : sent) {
        bytes.push_back(endpoint);
        bytes.push_back(static_cast<uint8_t>(d.size() >> 8));
        bytes.push_back(static_cast<uint8_t>(d.size()));
        bytes.insert(bytes.end(), d.begin(), d.end());
    }
    return bytes;
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wispmarsh-fuzz-seeds <fuzz/seeds> <fuzzing key .pem>\n");
        return 2;
    }
    out = argv[1];
    const fs::path scratch = fs::temp_directory_path() / "wispmarsh-fuzz-seeds-key.pem";
    fs::copy_file(argv[2], scratch, fs::copy_options::overwrite_existing);
    fs::permissions(scratch, fs::perms::owner_read | fs::perms::owner_write);
    const auto keys = Wispmarsh::Server::ServerKeys::LoadOrCreate(scratch);
    fs::remove(scratch);
    Vantorel::Wispmarsh::Common::Utils::RSAParameters publicKey;
    publicKey.Exponent = keys.Exponent();
    publicKey.Modulus = keys.Modulus();
    auto encrypt = [&](const std::string& text) {
        return Vantorel::Wispmarsh::Common::Utils::AsymmetricCryptoUtil::Encrypt(text, publicKey);
    };
    const Wispmarsh::Server::ServerConfig config;
    // The secure id of the player the fuzzers' store holds.
    const std::string knownId = "0123456789abcdef0123456789abcdef";

    // Cipher texts.
    Write("fuzz_server_keys", "proof", Text(encrypt(config.createPlayerProof)));
    Write("fuzz_server_keys", "secure_id", Text(encrypt(knownId)));
    Write("fuzz_server_keys", "short_base64", Text(Wispmarsh::Server::Base64Encode({'h', 'i'})));

    // Conversations of one connection.
    PlayerData record;
    record.Name = "Spinner";
    record.CountryCode = "DE";
    record.Xp = 900;
    record.RecordDistance = 2500;
    record.Spiders = 3;
    record.Accessories = {Vantorel::Wispmarsh::Common::Enums::AccessoryStatus::Checked};
    const Bytes start = Body(Command::StartSecureCall, {int32_t{10000}});
    const Bytes create = Body(Command::CreatePlayer, {encrypt(config.createPlayerProof)});
    const Bytes login = Body(Command::GetPlayerData, {encrypt(knownId)});
    const Bytes time = Body(Command::ServerTime, {12.5f});
    const Bytes name = Body(Command::ChangePlayerName, {std::string("Weaver")});
    const Bytes country = Body(Command::ChangePlayerLocation, {std::string("FR")});
    const Bytes position = Body(Command::GetLeaderboardPosition, {int32_t{2500}});
    const Bytes boards = Body(Command::GetLeaderboards, {std::string("Weaver"), std::string("FR")});
    const Bytes bye = Body(Command::Disconnect, {record});
    Write("fuzz_game_logic", "new_player", Conversation({time, start, create, boards, bye}));
    Write("fuzz_game_logic", "returning_player", Conversation({start, login, position, name, country, bye}));
    Write("fuzz_game_logic", "leaderboards", Conversation({start, login, boards, position}));
    Write("fuzz_game_logic", "anonymous", Conversation({start, name, country, boards, bye}));

    // Sessions over datagrams: flags bit 0 sends the handshakes first.
    Write("fuzz_udp_session", "returning_player", Datagrams(1, 0, {start, login, boards, bye}, true));
    Write("fuzz_udp_session", "new_player", Datagrams(1, 1, {start, create, position}, false));
    {
        Bytes handshake;
        Vantorel::Serialization::Serializer writer;
        writer.Serialize(Vantorel::Wispmarsh::Common::Constants::GameConstants::ConnectionKey());
        handshake = writer.CopyData();
        Bytes own{0, 2, static_cast<uint8_t>(handshake.size() >> 8), static_cast<uint8_t>(handshake.size())};
        own.insert(own.end(), handshake.begin(), handshake.end());
        const Bytes rest = Datagrams(0, 2, {start, name}, false);
        own.insert(own.end(), rest.begin() + 1, rest.end());
        Write("fuzz_udp_session", "own_handshake", own);

        // The connection request from 198.51.100.4:50000 (IPv4), for the game's key, and from an
        // IPv6 sender for a key of the input's.
        Bytes v4{0, 198, 51, 100, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xc3, 0x50, 0};
        v4.insert(v4.end(), handshake.begin(), handshake.end());
        Write("fuzz_udp_handshake", "game_key", v4);
        Bytes v6{1, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x6c, 0x98, 2 * 4 + 1};
        Vantorel::Serialization::Serializer own4;
        own4.Serialize(std::string("wisp"));
        const Bytes ownKey = own4.CopyData();
        v6.insert(v6.end(), ownKey.begin(), ownKey.end());
        Write("fuzz_udp_handshake", "own_key", v6);
        Bytes broadcast = v4;
        std::fill(broadcast.begin() + 1, broadcast.begin() + 5, 255);
        Write("fuzz_udp_handshake", "broadcast_sender", broadcast);
    }

    // The server's answers to the connection request, as the client receives them.
    {
        Vantorel::Serialization::Serializer request;
        request.Serialize(std::string("k"));
        const auto reply = Wispmarsh::Server::AnswerHandshake(
            request.CopyData(), asio::ip::udp::endpoint(asio::ip::make_address("198.51.100.4"), 50000), "k",
            27800);
        Write("fuzz_handshake_reply", "server_answer", Bytes(reply.Bytes().begin(), reply.Bytes().end()));
        Vantorel::Serialization::Serializer v4, v6;
        v4.Serialize(std::string("203.0.113.9"), int32_t{27801});
        v6.Serialize(std::string("2001:db8::7"), int32_t{27802});
        Write("fuzz_handshake_reply", "other_address", v4.CopyData());
        Write("fuzz_handshake_reply", "ipv6_address", v6.CopyData());
    }

    // Saved games of the games service.
    Write("fuzz_cloud_save", "secure_id", Wispmarsh::CloudSaveService::EncodeSavedGame(knownId));
    Write("fuzz_cloud_save", "empty_text", Wispmarsh::CloudSaveService::EncodeSavedGame(""));

    // The save tool's JSON of a real player file, of a fresh record and of the one above.
    const fs::path playerFile = out / "fuzz_nrbf_reader" / "player_record";
    const auto real = Wispmarsh::PlayerDataFormat::Decode(ReadFile(playerFile));
    Write("fuzz_player_json", "player_file", Text(Wispmarsh::PlayerDataJson::ToJson(real).dump(2)));
    Write("fuzz_player_json", "fresh_record", Text(Wispmarsh::PlayerDataJson::ToJson(PlayerData{}).dump(2)));
    Write("fuzz_player_json", "played_record", Text(Wispmarsh::PlayerDataJson::ToJson(record).dump(2)));
    std::printf("seeds written to %s\n", out.c_str());
    return 0;
}
