// CloudSaveService: keeps the player's secure id in a saved game of the platform's games service,
// so that a reinstalled game or a second device gets the same player back from the server.
//
// Start-up without a local secure id: Login -> LoadSavedGame -> read -> server connection. The
// skip timer (skipLoadgame seconds of game time) races the open request; whichever comes first
// decides and the other is ignored. When the timer fired or an id was read, the loading screen
// waits for the server's record, but at most recordWait seconds of real time.
// The secure id itself is never logged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"
#include "player/GamesService.h"

namespace Wispmarsh {

class CloudSaveService : public Engine::Behaviour<CloudSaveService> {
public:
    static constexpr std::string_view savedGameName = "WispmarshSave";

    // Settings of the service object.
    bool active = true;
    float skipLoadgame = 3.0f;
    float recordWait = 10.0f;
    std::string url;
    bool writeLog = false;

    static void Login();
    static void LoadSavedGame();
    static void SaveGame(const std::string& secureId);
    static bool Active();
    // The button action: opens the games service's page.
    void OpenUrl();

    // The saved game's content: the secure id as a one-object sequence of the record encoding.
    static std::vector<uint8_t> EncodeSavedGame(const std::string& secureId);
    // The text it holds; nullopt for an empty or text-less saved game; throws on undecodable data.
    static std::optional<std::string> DecodeSavedGame(const std::vector<uint8_t>& data);

    // Runs the two timers; Update calls it every frame with the game and real clocks.
    static void Poll(double gameTime, double realTime);
    static bool LoadgameSkipped() { return _loadgameSkipped; }
    static bool SavegameLoaded() { return _savegameLoaded; }
    static bool HasSavedGame() { return _game != nullptr; }
    static bool TimersPending() { return _skipAt.has_value() || _releaseAt.has_value(); }
    static void ResetState();

    static CloudSaveService* Instance() { return _singleton; }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    static void Describe(Engine::TypeBuilder<CloudSaveService>& t);

private:
    static const CloudSaveService& Settings();
    static void Log(const std::string& line);
    static void ConnectAndRelease();
    static void ConnectAndAwaitRecord();
    static void SkipLoadGame();
    static void EnsureTimersRun();

    static inline CloudSaveService* _singleton = nullptr;
    static inline bool _loadgameSkipped = false;
    static inline bool _savegameLoaded = false;
    static inline SavedGameHandle _game;
    static inline std::optional<double> _skipAt;     // game time
    static inline std::optional<double> _releaseAt;  // real time
    static inline double _gameNow = 0;
    static inline double _realNow = 0;
    static inline bool _timersRunning = false;
};

}  // namespace Wispmarsh
