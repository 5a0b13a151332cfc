/*
 * Compares what clients were told was saved with what the database holds, player by player, and
 * adds the differences up in one result. A single prepared SELECT is reused for every player:
 * reset, bind the id, step, then copy the row out. The row is read twice over, as plain columns
 * and through the decoded record, and the lower value of the two is held against the confirmed
 * one. Database errors end the check with an exception, while lost or disagreeing data is counted
 * and the loop goes on.
 */
#include "tools/soak/AckCheck.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

#include "server/GameLogic.h"

namespace Wispmarsh::Soak {
namespace {

constexpr size_t MaxExamples = 5;

// One deleter serves both handle types, so connection and statement are released on every way out,
// exceptions included.
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Changes lost between what was confirmed and what is stored, each change adding step.
int64_t Gap(int64_t confirmed, int64_t stored, int64_t step) {
    // Rounds up, so a partly missing step counts as a whole lost change: confirmed 50, stored 25
    // and step 10 give (25 + 9) / 10 = 3.
    return stored >= confirmed ? 0 : (confirmed - stored + step - 1) / step;
}

}  // namespace

std::string AckCheckResult::Report() const {
    std::string text = "acknowledged changes: " + std::to_string(changesChecked) + " checked over " +
                       std::to_string(players) + " players, " + std::to_string(lostChanges) + " lost (" +
                       std::to_string(lostPlayers) + " players, " + std::to_string(missingPlayers) +
                       " missing, " + std::to_string(mismatchedRecords) +
                       " records disagreeing with their columns); unconfirmed last Disconnects: " +
                       std::to_string(pendingStored) + " stored, " + std::to_string(pendingNotStored) +
                       " not\n";
    for (const auto& line : examples) text += "  " + line + "\n";
    return text;
}

AckCheckResult CheckAcknowledgements(const std::filesystem::path& database,
                                     const std::vector<LoadGen::PlayerAcks>& players) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Takes ownership before the result is looked at, because SQLite usually hands back a handle
    // even when opening fails, and that handle carries the message and must be closed.
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (opened != SQLITE_OK) {
        throw std::runtime_error("cannot open " + database.string() + ": " +
                                 (raw ? sqlite3_errmsg(raw) : "out of memory"));
    }
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(),
                           "SELECT name, country, record_distance, xp, record FROM players WHERE id = ?", -1,
                           &rawStatement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(database.string() + ": " + sqlite3_errmsg(db.get()));
    }
    // Declared after db and so destroyed before it: sqlite3_close refuses to close a connection
    // that still has an unfinalized statement.
    std::unique_ptr<sqlite3_stmt, Closer> select(rawStatement);

    AckCheckResult result;
    // Limits only the example lines; the counters keep counting past MaxExamples.
    auto fault = [&](const std::string& line) {
        if (result.examples.size() < MaxExamples) result.examples.push_back(line);
    };
    for (const auto& acked : players) {
        ++result.players;
        result.changesChecked += acked.changes;
        // A statement that has been stepped must be reset before it takes a new binding.
        sqlite3_reset(select.get());
        sqlite3_bind_int(select.get(), 1, acked.id);
        const int step = sqlite3_step(select.get());
        // No row for this id: all its confirmed changes count as lost, and its pending change is
        // counted neither as stored nor as not stored.
        if (step == SQLITE_DONE) {
            ++result.missingPlayers;
            ++result.lostPlayers;
            result.lostChanges += acked.changes;
            fault("player " + std::to_string(acked.id) + " is not stored");
            continue;
        }
        if (step != SQLITE_ROW) {
            throw std::runtime_error(database.string() + ": " + sqlite3_errmsg(db.get()));
        }
        Server::StoredPlayer row;
        row.id = acked.id;
        auto text = [&](int column) {
            const auto* p = sqlite3_column_text(select.get(), column);
            // A NULL column yields a null pointer, which becomes an empty string.
            return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
        };
        row.name = text(0);
        row.country = text(1);
        row.recordDistance = sqlite3_column_int(select.get(), 2);
        row.xp = sqlite3_column_int(select.get(), 3);
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(select.get(), 4));
        // A NULL or empty blob gives a null pointer and a length of 0, hence an empty record. The
        // bytes are copied because SQLite's pointer does not outlive the next step or reset.
        row.record.assign(bytes, bytes + sqlite3_column_bytes(select.get(), 4));
        const auto record = Server::GameLogic::DecodeRecord(row);
        if (record.Xp != row.xp || record.RecordDistance != row.recordDistance || record.Name != row.name) {
            ++result.mismatchedRecords;
            fault("player " + std::to_string(acked.id) + ": record and columns disagree");
        }
        // The encoded record is what the server answers from; a fault in either shows.
        const int64_t xp = std::min<int64_t>(record.Xp, row.xp);
        const int64_t distance = std::min<int64_t>(record.RecordDistance, row.recordDistance);
        const int64_t nameSeq = std::min(LoadGen::SeqOfName(record.Name), LoadGen::SeqOfName(row.name));
        // One visit raises both xp and distance, so the larger gap is taken rather than the sum;
        // name changes are added on top. Confirmed xp 50, distance 35 and name 3 against stored
        // 30, 21 and 2 give max(2, 2) + 1 = 3. A negative stored name sequence counts as 0.
        const int64_t lost = std::max(Gap(acked.xp, xp, 10), Gap(acked.recordDistance, distance, 7)) +
                             std::max<int64_t>(0, acked.nameSeq - std::max<int64_t>(0, nameSeq));
        if (lost > 0) {
            ++result.lostPlayers;
            // Keeps a player's loss within the changes confirmed for it, but at least 1: a loss of
            // 3 with 2 changes adds 2, and with 0 changes adds 1.
            result.lostChanges += std::min(lost, std::max<int64_t>(acked.changes, 1));
            fault("player " + std::to_string(acked.id) + ": confirmed xp " + std::to_string(acked.xp) +
                  ", distance " + std::to_string(acked.recordDistance) + ", name " +
                  LoadGen::NameForSeq(acked.nameSeq) + "; stored " + std::to_string(xp) + ", " +
                  std::to_string(distance) + ", '" + row.name + "'");
        }
        // A negative pendingXp means there is nothing pending. Otherwise both values must have
        // arrived for the change to count as stored, and neither outcome affects lostChanges.
        if (acked.pendingXp >= 0) {
            if (xp >= acked.pendingXp && distance >= acked.pendingDistance) {
                ++result.pendingStored;
            } else {
                ++result.pendingNotStored;
            }
        }
    }
    return result;
}

}  // namespace Wispmarsh::Soak
