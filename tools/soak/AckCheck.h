// AckCheck: lays the changes a load run saw confirmed (Acknowledgements.h) against the
// server's store after the server has stopped, reading its SQLite database read-only. A
// change is lost when the stored player shows less than a reply had confirmed: lower XP or
// record distance (each visit adds 10 and 7, so the gap counts the lost visits), or an older
// name. The stored record is read both from its columns and from its encoded bytes, and the
// two must agree. Pending changes (a last Disconnect nobody confirmed) are counted apart.
//
//   AckCheckResult r = CheckAcknowledgements("wispmarsh.db", ReadAcks("acks.txt"));
//   if (r.lostChanges > 0) ...
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/loadgen/Acknowledgements.h"

namespace Wispmarsh::Soak {

struct AckCheckResult {
    int64_t players = 0;
    int64_t changesChecked = 0;  // confirmed changes laid against the store
    int64_t lostChanges = 0;
    int64_t lostPlayers = 0;        // players with a lost change, missing ones included
    int64_t missingPlayers = 0;     // not in the store at all
    int64_t mismatchedRecords = 0;  // columns and encoded record disagree
    int64_t pendingStored = 0;      // last Disconnects that made it all the same
    int64_t pendingNotStored = 0;
    std::vector<std::string> examples;  // the first few faults, one line each

    bool Passed() const { return lostChanges == 0 && missingPlayers == 0 && mismatchedRecords == 0; }
    std::string Report() const;
};

// Throws std::runtime_error when the database cannot be opened or read.
AckCheckResult CheckAcknowledgements(const std::filesystem::path& database,
                                     const std::vector<LoadGen::PlayerAcks>& players);

}  // namespace Wispmarsh::Soak
