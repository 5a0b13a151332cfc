// Acknowledgements: per player, the changes the server confirmed to the load generator, so a
// later check can ask the server's store whether each one was kept. A change counts as
// confirmed only by a reply that came after it:
//  - a new name sent with GetLeaderboards, by that command's reply;
//  - the progress a Disconnect carries (XP, record distance), by the record the player's next
//    GetPlayerData reply shows.
// The last Disconnect of each player has no later reply; it stays pending and is reported,
// not checked.
//
// One line per player: "id xp recordDistance nameSeq changes pendingXp pendingDistance", after
// a header line; names are "v<nameSeq>".
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Wispmarsh::LoadGen {

struct PlayerAcks {
    int32_t id = 0;
    int64_t xp = 0;              // the highest XP a reply showed
    int64_t recordDistance = 0;  // the highest record distance a reply showed
    int64_t nameSeq = 0;         // the newest name a reply confirmed (0: none)
    int64_t changes = 0;         // changes confirmed by a later reply
    int64_t pendingXp = -1;      // sent with the last Disconnect and not confirmed since (-1: none)
    int64_t pendingDistance = -1;
};

constexpr std::string_view AcksHeader = "wispmarsh-acks 1";

// The name a visit sends, and back; -1 for a name the load generator never sends.
inline std::string NameForSeq(int64_t seq) {
    return "v" + std::to_string(seq);
}
inline int64_t SeqOfName(std::string_view name) {
    if (name.size() < 2 || name.size() > 15 || name[0] != 'v') return -1;
    int64_t seq = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return -1;
        seq = seq * 10 + (c - '0');
    }
    return seq;
}

inline void WriteAcks(const std::string& path, const std::vector<PlayerAcks>& players) {
    std::ofstream out(path, std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << AcksHeader << '\n';
    for (const auto& p : players) {
        out << p.id << ' ' << p.xp << ' ' << p.recordDistance << ' ' << p.nameSeq << ' ' << p.changes << ' '
            << p.pendingXp << ' ' << p.pendingDistance << '\n';
    }
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Throws std::runtime_error naming the line for a file this program did not write.
inline std::vector<PlayerAcks> ReadAcks(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string line;
    if (!std::getline(in, line) || line != AcksHeader) {
        throw std::runtime_error(path + ": not an acknowledgement file");
    }
    std::vector<PlayerAcks> players;
    for (int number = 2; std::getline(in, line); ++number) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        PlayerAcks p;
        std::string rest;
        if (!(fields >> p.id >> p.xp >> p.recordDistance >> p.nameSeq >> p.changes >> p.pendingXp >>
              p.pendingDistance) ||
            (fields >> rest) || p.id <= 0) {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": malformed line");
        }
        players.push_back(p);
    }
    return players;
}

}  // namespace Wispmarsh::LoadGen
