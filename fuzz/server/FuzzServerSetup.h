// What the server fuzzers share: the fuzzing key (a copy of the checked-in one, so cipher texts
// in the seeds decrypt) and a scratch folder of the process's own.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "server/GameLogic.h"
#include "server/ServerKeys.h"
#include "server/ServerLog.h"
#include "server/SqlitePlayerStore.h"

namespace FuzzServer {

// A new empty folder below the system's temporary folder, removed when the process exits.
inline const std::filesystem::path& ScratchDir() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "wispmarsh-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        static std::filesystem::path removed = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

inline const Wispmarsh::Server::ServerKeys& Keys() {
    static const Wispmarsh::Server::ServerKeys keys = [] {
        Wispmarsh::Server::ServerLog::SetLevel(Wispmarsh::Server::ServerLogLevel::Off);
        const auto copy = ScratchDir() / "server-key.pem";
        std::filesystem::copy_file(WISPMARSH_FUZZ_KEY_FILE, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(
            copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return Wispmarsh::Server::ServerKeys::LoadOrCreate(copy);
    }();
    return keys;
}

// The secure id of a player every input finds in the store (the seeds carry it encrypted), so a
// conversation can log in as well as create players.
inline constexpr std::string_view KnownSecureId = "0123456789abcdef0123456789abcdef";

// The players of all inputs of a process, in the scratch folder, the known player among them.
inline Wispmarsh::Server::SqlitePlayerStore& Store() {
    using namespace Wispmarsh::Server;
    static SqlitePlayerStore store(ScratchDir() / "players.db", 2, 1000);
    static const bool seeded = [] {
        if (!store.FindBySecureIdHash(ServerKeys::HashSecureId(KnownSecureId))) {
            store.CreatePlayer(ServerKeys::HashSecureId(KnownSecureId), [](int32_t id) {
                PlayerData record;
                record.Id = id;
                record.Name = "Spinner";
                record.CountryCode = "DE";
                record.RecordDistance = 1234;
                record.Accessories = {AccessoryStatus::Checked};
                return GameLogic::EncodeRecord(record);
            });
        }
        return true;
    }();
    (void)seeded;
    return store;
}

inline void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace FuzzServer
