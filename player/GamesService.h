// GamesService: the platform's games service as the cloud save uses it - sign-in of the local
// user and saved games by name. Every answer arrives through a callback on the main thread
// (the implementations here answer before the request returns).
//
// DesktopGamesService signs in as the operating-system user and keeps each saved game as a file
// "<name>.save" in a folder (by default "SavedGames" in the data folder; point it at a synced
// folder to share the identity between machines). When the sync tool left several copies
// ("WispmarshSave (2).save", "WispmarshSave.sync-conflict-....save"), the newest one wins.
// NullGamesService stands for a platform without a games service: sign-in fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Wispmarsh {

struct SavedGame {
    std::string name;
    std::filesystem::path file;  // the copy that was opened
};
using SavedGameHandle = std::shared_ptr<SavedGame>;

class GamesService {
public:
    using Done = std::function<void(bool success, const std::string& message)>;
    using Opened = std::function<void(bool success, const std::string& message, SavedGameHandle game)>;
    using Read = std::function<void(bool success, const std::string& message, std::vector<uint8_t> data)>;

    static constexpr size_t maxSavedGameSize = 1u << 16;

    virtual ~GamesService() = default;
    virtual void Initialise(bool debugLog) {}
    virtual void Authenticate(Done done) = 0;
    virtual bool IsAuthenticated() const = 0;
    virtual std::string UserName() const = 0;
    // False when the platform offers no saved games (or they are not set up).
    virtual bool HasSavedGameClient() const = 0;
    // Opens (creating if needed) the saved game; a conflict resolves to the most recent copy.
    virtual void OpenSavedGame(const std::string& name, Opened done) = 0;
    virtual void ReadSavedGame(const SavedGameHandle& game, Read done) = 0;
    virtual void CommitUpdate(const SavedGameHandle& game, std::vector<uint8_t> data, std::string description,
                              Done done) = 0;

    static GamesService& Current();  // a DesktopGamesService unless one was installed
    static void Install(std::unique_ptr<GamesService> service);
};

class NullGamesService final : public GamesService {
public:
    void Authenticate(Done done) override { done(false, "no games service on this platform"); }
    bool IsAuthenticated() const override { return false; }
    std::string UserName() const override { return {}; }
    bool HasSavedGameClient() const override { return false; }
    void OpenSavedGame(const std::string&, Opened done) override { done(false, "no games service", nullptr); }
    void ReadSavedGame(const SavedGameHandle&, Read done) override { done(false, "no games service", {}); }
    void CommitUpdate(const SavedGameHandle&, std::vector<uint8_t>, std::string, Done done) override {
        done(false, "no games service");
    }
};

class DesktopGamesService final : public GamesService {
public:
    // An empty folder means $WISPMARSH_SAVED_GAMES_DIR, else DataFolder()/"SavedGames", at use.
    explicit DesktopGamesService(std::filesystem::path folder = {}) : _folder(std::move(folder)) {}

    void Authenticate(Done done) override;
    bool IsAuthenticated() const override { return !_user.empty(); }
    std::string UserName() const override { return _user; }
    bool HasSavedGameClient() const override { return true; }
    void OpenSavedGame(const std::string& name, Opened done) override;
    void ReadSavedGame(const SavedGameHandle& game, Read done) override;
    void CommitUpdate(const SavedGameHandle& game, std::vector<uint8_t> data, std::string description,
                      Done done) override;

    std::filesystem::path Folder() const;

private:
    std::filesystem::path _folder;
    std::string _user;
};

}  // namespace Wispmarsh
