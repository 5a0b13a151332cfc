// wispmarsh-save: shows and writes the player record file "player.gd" for support.
//
//   wispmarsh-save dump player.gd              the record as JSON on stdout
//   wispmarsh-save write record.json player.gd  a record file from JSON (replacing it atomically)
//
// Both take care of the file's byte offset. The secure id file is not handled: it is protected
// and its content is never shown.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/platform/AtomicFile.h"
#include "player/nrbf/PlayerDataFormat.h"
#include "player/nrbf/PlayerDataJson.h"

namespace {

constexpr size_t kMaxFileSize = 1u << 20;

int Usage() {
    std::fprintf(stderr,
                 "usage: wispmarsh-save dump <player.gd>\n"
                 "       wispmarsh-save write <record.json> <player.gd>\n");
    return 2;
}

bool ReadAll(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "wispmarsh-save: cannot open %s\n", path);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    if (out.size() > kMaxFileSize) {
        std::fprintf(stderr, "wispmarsh-save: %s is larger than %zu bytes\n", path, kMaxFileSize);
        return false;
    }
    return true;
}

int Dump(const char* path) {
    std::string stored;
    if (!ReadAll(path, stored)) return 1;
    const std::vector<uint8_t> bytes = Wispmarsh::PlayerDataFormat::Unshift(
        std::span(reinterpret_cast<const uint8_t*>(stored.data()), stored.size()));
    try {
        std::cout << Wispmarsh::PlayerDataJson::ToJson(Wispmarsh::PlayerDataFormat::Decode(bytes)).dump(2)
                  << "\n";
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wispmarsh-save: %s is not a player record: %s\n", path, e.what());
        return 1;
    }
    return 0;
}

int Write(const char* jsonPath, const char* outPath) {
    std::string text;
    if (!ReadAll(jsonPath, text)) return 1;
    std::vector<uint8_t> bytes;
    try {
        bytes = Wispmarsh::PlayerDataFormat::Encode(
            Wispmarsh::PlayerDataJson::FromJson(nlohmann::json::parse(text)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wispmarsh-save: %s: %s\n", jsonPath, e.what());
        return 1;
    }
    bytes = Wispmarsh::PlayerDataFormat::Shift(bytes);
    std::string error;
    if (!Engine::WriteFileAtomically(
            outPath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error)) {
        std::fprintf(stderr, "wispmarsh-save: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "dump") return Dump(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "write") return Write(argv[2], argv[3]);
    return Usage();
}
