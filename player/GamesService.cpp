/*
 * Provides the current games service and a desktop one that keeps saved games as files in a
 * private folder. Callers authenticate, open a game by name to get a handle, then read or commit
 * through that handle. The desktop service calls back before the method returns, so callers must
 * have their state ready before the call. Opening picks the most recently modified copy, while
 * committing writes the main file and points the handle at it.
 */
#include "player/GamesService.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "engine/platform/AtomicFile.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Platform.h"

namespace Wispmarsh {

namespace {

// A function-local static is built on first use, so callers do not depend on the initialisation
// order of globals.
std::unique_ptr<GamesService>& Installed() {
    static std::unique_ptr<GamesService> service;
    return service;
}

// The name becomes part of a file name, so separators, dots and spaces are refused; 1 to 100
// characters are allowed.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > 100) {
        return false;
    }
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-')) {
            return false;
        }
    }
    return true;
}

// "<name>.save" itself and the copies sync tools leave beside it ("<name> (2).save",
// "<name>.sync-conflict-....save"): the name followed by anything but a letter or digit.
bool IsCopyOf(const std::string& file, const std::string& name) {
    // The 5 is the length of ".save". For the 13-character "WispmarshSave" the shortest match has
    // 18 characters; "WispmarshSave (2).save" matches through the space, "WispmarshSave2.save"
    // does not.
    if (file.size() < name.size() + 5 || !file.starts_with(name) || !file.ends_with(".save")) {
        return false;
    }
    if (file.size() == name.size() + 5) {
        return true;
    }
    const char next = file[name.size()];
    return !((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9'));
}

}  // namespace

GamesService& GamesService::Current() {
    auto& service = Installed();
    if (!service) {
        service = std::make_unique<DesktopGamesService>();
    }
    return *service;
}

// Destroys the previous service, so references from an earlier Current must not be used
// afterwards. Installing null makes the next Current create the desktop service.
void GamesService::Install(std::unique_ptr<GamesService> service) {
    Installed() = std::move(service);
}

// A folder set on the object wins over the environment variable, which wins over the data folder.
// An empty variable counts as unset.
std::filesystem::path DesktopGamesService::Folder() const {
    if (!_folder.empty()) {
        return _folder;
    }
    if (const char* env = std::getenv("WISPMARSH_SAVED_GAMES_DIR"); env != nullptr && *env != '\0') {
        return env;
    }
    return Engine::Platform::DataFolder() / "SavedGames";
}

void DesktopGamesService::Authenticate(Done done) {
    std::string user;
    // The name is copied at once because getpwuid returns storage that later calls may overwrite.
    // USER is consulted only when the lookup yields no name pointer.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) {
        user = pw->pw_name;
    } else if (const char* env = std::getenv("USER"); env != nullptr) {
        user = env;
    }
    if (user.empty()) {
        done(false, "the operating-system user has no name");
        return;
    }
    _user = user;
    done(true, "signed in as " + _user);
}

void DesktopGamesService::OpenSavedGame(const std::string& name, Opened done) {
    if (!IsAuthenticated()) {
        done(false, "not signed in", nullptr);
        return;
    }
    if (!ValidName(name)) {
        done(false, "bad saved game name", nullptr);
        return;
    }
    const auto folder = Folder();
    std::string error;
    if (!Engine::EnsurePrivateFolder(folder, error)) {
        done(false, error, nullptr);
        return;
    }
    // What writes killed half way left behind, of any saved game.
    Engine::RemoveStaleTemporaryFiles(folder, [](std::string_view target) {
        return target.ends_with(".save") || target.ends_with(".description");
    });
    // Starts out pointing at the main file, which remains the target if the search finds no copy;
    // the first commit then creates it.
    auto game = std::make_shared<SavedGame>(SavedGame{name, folder / (name + ".save")});
    std::filesystem::file_time_type newest{};
    bool found = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        // Separate from ec so that one unreadable entry is skipped without failing the whole
        // listing.
        std::error_code entryError;
        if (!entry.is_regular_file(entryError) || !IsCopyOf(entry.path().filename().string(), name)) {
            continue;
        }
        const auto time = entry.last_write_time(entryError);
        // The comparison is strict, so of copies with equal times the first one listed stays. A
        // main file from 10:00 loses to a copy from 10:05.
        if (!entryError && (!found || time > newest)) {
            newest = time;
            game->file = entry.path();
            found = true;
        }
    }
    if (ec) {
        done(false, "cannot list " + folder.string() + ": " + ec.message(), nullptr);
        return;
    }
    done(true, found ? "opened " + game->file.filename().string() : "new saved game", game);
}

void DesktopGamesService::ReadSavedGame(const SavedGameHandle& game, Read done) {
    if (!game) {
        done(false, "no saved game", {});
        return;
    }
    std::error_code ec;
    if (!std::filesystem::exists(game->file, ec)) {
        done(true, "empty saved game", {});  // a new account has an empty saved game
        return;
    }
    std::ifstream in(game->file, std::ios::binary);
    // One byte more than the limit is requested, so an oversized file shows up as a full buffer
    // without asking for its size first.
    std::vector<uint8_t> data(maxSavedGameSize + 1);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (in.bad()) {
        done(false, "cannot read " + game->file.string(), {});
        return;
    }
    // Cut down to the bytes actually read; a short read is the normal case here and does not set
    // the bad bit.
    data.resize(static_cast<size_t>(in.gcount()));
    if (data.size() > maxSavedGameSize) {
        done(false, "saved game is larger than " + std::to_string(maxSavedGameSize) + " bytes", {});
        return;
    }
    done(true, "read " + std::to_string(data.size()) + " bytes", std::move(data));
}

void DesktopGamesService::CommitUpdate(const SavedGameHandle& game, std::vector<uint8_t> data,
                                       std::string description, Done done) {
    if (!game || !IsAuthenticated()) {
        done(false, "no saved game open");
        return;
    }
    // Always the main copy: the newest file wins the next open, whichever copy was read.
    const auto file = Folder() / (game->name + ".save");
    std::string error;
    // The save goes first, and the description is attempted only if that succeeded.
    if (!Engine::WriteFileAtomically(
            file, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), error) ||
        !Engine::WriteFileAtomically(Folder() / (game->name + ".description"), description, error)) {
        done(false, error);
        return;
    }
    // If a sync copy was opened, reading through the same handle now returns the data just written
    // instead of that copy.
    game->file = file;
    done(true, "saved");
}

}  // namespace Wispmarsh
