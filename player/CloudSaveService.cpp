/*
 * Runs the start-up that fetches a secure id from the games service, and writes that id back
 * later. Everything is static state shared by callbacks and timers, so it works with or without a
 * service object in the scene. Login authenticates, LoadSavedGame opens and reads, and each
 * handled failure still connects to the server and releases the loading screen. Two deadlines, one
 * for the open request and one for the server's record, are checked by Poll, which is driven by
 * Update or by a coroutine borrowed from the scene service.
 */
#include "player/CloudSaveService.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "net/Vantorel.Serialization/Serializer.h"
#include "player/PlayerDataService.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/ServerConnection.h"

namespace Wispmarsh {

namespace {
constexpr const char* kSource = "CloudSaveService";
constexpr int32_t kMaxSecureIdLength = 1024;
}  // namespace

// Without a service object the member defaults apply, and these have active set to true, so the
// sign-in path is taken then as well.
const CloudSaveService& CloudSaveService::Settings() {
    static const CloudSaveService defaults;
    return _singleton ? *_singleton : defaults;
}

void CloudSaveService::Log(const std::string& line) {
    if (Settings().writeLog) {
        Engine::Log::Info("Cloud save: " + line);
    }
}

bool CloudSaveService::Active() {
    return Settings().active;
}

// The ending for paths that obtained no id: there is no record to wait for, so the loading screen
// is released at once.
void CloudSaveService::ConnectAndRelease() {
    Services::Get<ServerConnection>().Connect(kSource);
    SceneService::SetReady(true);
}

void CloudSaveService::ConnectAndAwaitRecord() {
    Services::Get<ServerConnection>().Connect(kSource);
    // Counted from the clock value last stored by Login or Poll. At 20 s with a wait of 10 s the
    // release falls due at 30 s.
    _releaseAt = _realNow + Settings().recordWait;
    EnsureTimersRun();
}

namespace {
// Ends by itself once neither deadline is set; EnsureTimersRun starts another when a new one is
// armed.
Engine::Task RunTimers() {
    while (CloudSaveService::TimersPending()) {
        co_await Engine::NextFrame();
        CloudSaveService::Poll(Engine::Time::GameTime(), Engine::Time::RealTime());
    }
}
}  // namespace

void CloudSaveService::EnsureTimersRun() {
    // The service object runs the timers from its Update; a boot scene without one borrows the
    // scene service so that start-up can never wait forever.
    if ((_singleton != nullptr && _singleton->IsActive()) || _timersRunning) {
        return;
    }
    if (SceneService* scene = SceneService::Instance(); scene != nullptr && scene->IsActive()) {
        _timersRunning = true;
        // The flag is private to the class, so this wrapper clears it rather than RunTimers. The
        // lambda captures nothing, so the coroutine does not depend on the temporary closure.
        scene->StartCoroutine([]() -> Engine::Task {
            co_await RunTimers();
            _timersRunning = false;
        }());
    }
}

void CloudSaveService::Login() {
    // Deadlines are computed from these stored clocks, and no Poll may have run yet. With the game
    // clock at 42 s and a stored 0, a 3 s skip would be due at 3 s and fire on the first Poll.
    _realNow = std::max(_realNow, Engine::Time::RealTime());
    _gameNow = std::max(_gameNow, Engine::Time::GameTime());
    if (!Settings().active) {
        ConnectAndRelease();
        return;
    }
    Log("signing in");
    GamesService::Current().Authenticate([](bool success, const std::string& message) {
        if (success) {
            Log("signed in");
            LoadSavedGame();
        } else {
            Engine::Log::Warning("Cloud save: sign-in failed: " + message);
            ConnectAndRelease();
        }
    });
}

void CloudSaveService::LoadSavedGame() {
    GamesService& service = GamesService::Current();
    if (!service.HasSavedGameClient()) {
        Engine::Log::Warning("Cloud save: the games service is not configured or not initialised");
        ConnectAndRelease();
        return;
    }
    // Flags and deadline are set before the request because the service may answer inside the
    // call, as DesktopGamesService does. Resetting them afterwards would wipe out that answer.
    _loadgameSkipped = false;
    _savegameLoaded = false;
    _skipAt = _gameNow + Settings().skipLoadgame;
    EnsureTimersRun();
    service.OpenSavedGame(
        std::string(savedGameName), [](bool success, const std::string& message, SavedGameHandle game) {
            // Recorded for failures too: any answer ends the race, and SkipLoadGame does nothing
            // from here on.
            _savegameLoaded = true;
            _skipAt.reset();
            // The skip has already connected, so going on would connect a second time. The handle
            // is not taken over either, so this answer does not enable SaveGame.
            if (_loadgameSkipped) {
                Log("saved game answered after loading was skipped; ignored");
                return;
            }
            if (!success || !game) {
                Engine::Log::Warning("Cloud save: cannot open the saved game: " + message);
                ConnectAndRelease();
                return;
            }
            // Kept even if reading or decoding fails below, so that a later SaveGame can still
            // replace the content.
            _game = game;
            Log("saved game opened: " + message);
            GamesService::Current().ReadSavedGame(
                _game, [](bool ok, const std::string& readMessage, std::vector<uint8_t> data) {
                    if (!ok) {
                        Engine::Log::Warning("Cloud save: cannot read the saved game: " + readMessage);
                        ConnectAndRelease();
                        return;
                    }
                    std::optional<std::string> secureId;
                    try {
                        secureId = DecodeSavedGame(data);
                    } catch (const std::exception& e) {
                        Engine::Log::Warning(
                            std::string("Cloud save: the saved game is missing or outdated: ") + e.what());
                        ConnectAndRelease();
                        return;
                    }
                    // No id without an exception means either no bytes at all or a length prefix
                    // of zero or less; only the second deserves a warning.
                    if (!secureId) {
                        if (data.empty()) {
                            Log("the saved game is empty (a new account)");
                        } else {
                            Engine::Log::Warning("Cloud save: the saved game has an outdated layout");
                        }
                        ConnectAndRelease();
                        return;
                    }
                    Log("secure id loaded from the saved game");
                    // Stored before connecting, so the id is in place when the connection starts.
                    PlayerDataService::SaveSecureId(*secureId);
                    // The loading screen stays until the server's record for this id arrives.
                    ConnectAndAwaitRecord();
                });
        });
}

void CloudSaveService::SkipLoadGame() {
    if (_savegameLoaded) {
        return;
    }
    _loadgameSkipped = true;
    Log("loading the saved game skipped");
    ConnectAndAwaitRecord();
}

void CloudSaveService::Poll(double gameTime, double realTime) {
    // Both clocks are stored before the deadlines are checked, because a skip firing below
    // computes its release time from _realNow. A skip at real time 50 with a wait of 10 gives 60.
    _gameNow = gameTime;
    _realNow = realTime;
    if (_skipAt && gameTime >= *_skipAt) {
        // Cleared before acting, so each deadline fires once even if Update and the coroutine both
        // poll.
        _skipAt.reset();
        SkipLoadGame();
    }
    if (_releaseAt && realTime >= *_releaseAt) {
        _releaseAt.reset();
        // If the screen was released in the meantime, the deadline just lapses without a warning.
        if (!SceneService::Ready()) {
            Engine::Log::Warning(
                "Cloud save: no player record from the server in time; continuing with the local one");
            SceneService::SetReady(true);
        }
    }
}

void CloudSaveService::SaveGame(const std::string& secureId) {
    GamesService& service = GamesService::Current();
    if (!service.IsAuthenticated()) {
        Log("cannot save the game: the user is not signed in");
        return;
    }
    if (!_game) {
        return;  // no saved game was opened at start-up; the id stays on the device only
    }
    const auto now = Vantorel::Serialization::DateTime::UtcNow();
    // A four-digit year gives 23 characters and the terminator, and snprintf cuts off anything
    // beyond the buffer.
    char description[40];
    std::snprintf(description, sizeof description, "%04d-%02d-%02d %02d:%02d:%02d UTC", now.Year(),
                  now.Month(), now.Day(), now.Hour(), now.Minute(), now.Second());
    service.CommitUpdate(_game, EncodeSavedGame(secureId), description,
                         [](bool success, const std::string& message) {
                             if (success) {
                                 Log("saved game written");
                             } else {
                                 Engine::Log::Warning("Cloud save: saved game not written: " + message);
                             }
                         });
}

std::vector<uint8_t> CloudSaveService::EncodeSavedGame(const std::string& secureId) {
    Vantorel::Serialization::Serializer w;
    w.Serialize({Vantorel::Serialization::ObjectRef(secureId)});
    return w.CopyData();
}

// Expects a four-byte length, then exactly that many bytes of text. An id of 4 characters takes 8
// bytes; a ninth byte is refused, as is a file of 3 bytes.
std::optional<std::string> CloudSaveService::DecodeSavedGame(const std::vector<uint8_t>& data) {
    if (data.empty()) {
        return std::nullopt;
    }
    Vantorel::Serialization::Serializer r{std::span<const uint8_t>(data)};
    if (r.AvailableBytes() < 4) {
        throw std::runtime_error("saved game of " + std::to_string(data.size()) + " bytes");
    }
    const int32_t length = r.GetInt();
    if (length <= 0) {
        return std::nullopt;
    }
    // What is available here excludes the prefix already read. In a 10-byte file 6 bytes remain,
    // so a length of 7 is refused, while 1025 is refused however much data follows.
    if (length > kMaxSecureIdLength || length > r.AvailableBytes()) {
        throw std::runtime_error("text length " + std::to_string(length) + " does not fit the saved game");
    }
    // GetString reads the length prefix itself, so the reader goes back to the start.
    r.SetPosition(0);
    std::string text = r.GetString();
    if (r.AvailableBytes() != 0) {
        throw std::runtime_error("bytes after the secure id");
    }
    // The reader replaces broken UTF-8; such an id is not the one that was saved (and may not
    // even fit a saved game again).
    if (!std::equal(text.begin(), text.end(), data.begin() + 4, data.end(),
                    [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; })) {
        throw std::runtime_error("the saved text is not UTF-8");
    }
    return text;
}

void CloudSaveService::OpenUrl() {
    if (!url.empty()) {
        Engine::Platform::OpenUrl(url);
    }
}

// Zeroed clocks let the next Login take the current times through its max. Clearing both deadlines
// also lets a running timer coroutine finish. The registered service object stays.
void CloudSaveService::ResetState() {
    _loadgameSkipped = false;
    _savegameLoaded = false;
    _game.reset();
    _skipAt.reset();
    _releaseAt.reset();
    _gameNow = 0;
    _realNow = 0;
    _timersRunning = false;
}

// The latest object to wake becomes the source of the settings, replacing an earlier one.
void CloudSaveService::Awake() {
    _singleton = this;
    if (active) {
        if (writeLog) {
            Engine::Log::Info("Cloud save: initialising the games service");
        }
        GamesService::Current().Initialise(writeLog);
    }
}

void CloudSaveService::Update() {
    Poll(Engine::Time::GameTime(), Engine::Time::RealTime());
}

void CloudSaveService::OnDestroy() {
    // An older object destroyed after a newer one woke must not unregister the newer one.
    if (_singleton == this) {
        _singleton = nullptr;
    }
}

void CloudSaveService::Describe(Engine::TypeBuilder<CloudSaveService>& t) {
    t.Field("active", &CloudSaveService::active)
        .Field("skipLoadgame", &CloudSaveService::skipLoadgame)
        .Field("recordWait", &CloudSaveService::recordWait)
        .Field("url", &CloudSaveService::url)
        .Field("writeLog", &CloudSaveService::writeLog)
        .Operation("OpenUrl", &CloudSaveService::OpenUrl);
}

}  // namespace Wispmarsh
