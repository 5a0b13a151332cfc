/*
 * Holds the player's record, the server identity and the reward-video timing for the rest of the
 * game. Init takes the record from its file, or else starts a new one and fills it from the
 * earlier preferences, then logs in or connects depending on whether an identity is found. The
 * upgrade, accessory and level queries all work on the record that Data returns, and changes stay
 * in memory until SavePlayerData runs. The record and identity do not belong to the service
 * object, which contributes only its two configurable fields.
 */
#include "player/PlayerDataService.h"

#include <cmath>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "player/CloudSaveService.h"
#include "player/FileManager.h"
#include "player/KeyStore.h"
#include "player/LegacyImport.h"
#include "player/roles/AccessoryCatalog.h"
#include "player/roles/CloudLogin.h"
#include "player/roles/LeaderboardFreshness.h"
#include "player/roles/PlayerRecordServer.h"
#include "player/roles/SpiderSelection.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/ServerConnection.h"

namespace Wispmarsh {

namespace {

using Vantorel::Serialization::DateTime;
using Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;
using Vantorel::Wispmarsh::Common::Enums::SpiderType;

Wispmarsh::PlayerDataModel& Model() {
    static Wispmarsh::PlayerDataModel model;
    return model;
}

// Attribute indices of an accessory's bonus list.
enum Attribute : size_t {
    kMaximumEnergy = 0,
    kSwingPower = 1,
    kFlyEnergyBoost = 2,
    kRestorationRate = 3,
    kAutoTarget = 4
};

// Does nothing when no point is left or the level is already at the maximum. The points are worked
// out from the levels themselves, so raising the level is all it takes to spend one.
void Increase(uint8_t& level) {
    if (PlayerDataService::UpgradePointsLeft() > 0 &&
        level <= PlayerDataService::maximumLevelOfUpgradeElement - 1) {
        ++level;
    }
}

// The test for 0 matters because the level is unsigned and would wrap to 255. The freed point
// needs no bookkeeping, as PointsSpent sums the levels anew.
void Decrease(uint8_t& level) {
    if (level > 0) {
        --level;
    }
}

double Clock() {
    return Engine::Time::RealTime();
}

}  // namespace

Wispmarsh::PlayerDataModel& PlayerDataService::PlayerDataModel() {
    return Model();
}

// The reference points into the shared record. InitPlayerData, LoadPlayerData and ResetState
// replace or drop that record, so do not keep the reference across them.
PlayerDataService::PlayerData& PlayerDataService::Data() {
    auto& model = Model();
    if (!model.playerData) {
        // Only before Init; every later path keeps a record here.
        InitPlayerData();
    }
    return *model.playerData;
}

bool PlayerDataService::WriteLog() {
    return _singleton != nullptr && _singleton->writeLog;
}

void PlayerDataService::Init() {
    // Bound before the login or connection is started below, so the handler is in place even if no
    // service object has woken yet.
    BindSecureCallStarted();
    auto* game = GameService::GameDataModel();
    game->roundsPlayed = 0;
    game->deaths = Engine::Platform::Preferences().GetInt(PreferenceKeys::deaths, 0);

    Model().playerData.reset();
    FileManager::RemoveStaleTemporaryFiles({playerFileName, secureIdFileName});
    // The earlier preferences are consulted only when the file gives no record. InitPlayerData
    // must run before Apply, which marks accessories only in entries that already exist. The
    // imported record is not written to disk here.
    if (!LoadPlayerData()) {
        InitPlayerData();
        if (LegacyImport::Available(Engine::Platform::Preferences())) {
            LegacyImport::Apply(*Model().playerData, Engine::Platform::Preferences(), AccessoryCount(),
                                GameService::Milestones()->values.size());
            if (WriteLog()) {
                Engine::Log::Info("Player data imported from the earlier preferences");
            }
        }
    }

    const double cooldown = GameService::GameConfigModel()->nextRewardVideoInSec;
    const DateTime now = DateTime::UtcNow();
    const DateTime lastLogin = Data().LastLoginDate;
    if (lastLogin < now) {
        _rewardVideoTimer = cooldown - now.SecondsSince(lastLogin);
    } else {
        _rewardVideoTimer = Clock() + cooldown;
    }
    _playStartTime = Engine::Time::GameTime();

    // Without an identity Init ends once the login has been started, so on this path it neither
    // connects nor marks the scene ready itself.
    if (!LoadSecureId()) {
        Services::Get<CloudLogin>().Login();
        return;
    }
    Services::Get<ServerConnection>().Connect("PlayerDataService Init");
    SceneService::SetReady(true);
}

bool PlayerDataService::LoadPlayerData() {
    std::error_code ec;
    // With an error code, exists returns false instead of throwing, so a path that cannot be
    // examined is treated like a missing file.
    if (!std::filesystem::exists(FileManager::PathOf(playerFileName), ec)) {
        // The first start of the game on this device: nothing is wrong.
        Engine::Log::Info("No player record saved yet: starting a new one");
        return false;
    }
    try {
        // The record is loaded and mended in a local pointer and published only afterwards, so an
        // exception leaves the model as it was and the caller gets false. With 5 accessories in
        // the table, a stored index of 5 becomes 0.
        auto record =
            std::make_shared<PlayerData>(FileManager::LoadObjectFromFile<PlayerData>(playerFileName));
        // An index outside the accessory table would point the bonus lookups nowhere.
        if (record->SelectedAccessory >= AccessoryCount()) {
            Engine::Log::Warning("Player data selects accessory " +
                                 std::to_string(record->SelectedAccessory) +
                                 ", which the accessory table does not have; wearing none");
            record->SelectedAccessory = 0;
        }
        Model().playerData = std::move(record);
        if (WriteLog()) {
            Engine::Log::Info("Player data loaded: " + std::to_string(Model().playerData->Id));
        }
        return true;
    } catch (const std::exception& e) {
        Engine::Log::Warning(e.what());
        return false;
    }
}

void PlayerDataService::InitPlayerData() {
    auto record = std::make_shared<PlayerData>();
    record->SelectedSpider = SpiderType::Vanilla;
    // At least one entry is made even if the accessory table is empty, because entry 0 is written
    // next. With 12 accessories, entry 0 is Checked and the other 11 are NotAvailable.
    record->Accessories.assign(std::max<size_t>(AccessoryCount(), 1), AccessoryStatus::NotAvailable);
    record->Accessories[0] = AccessoryStatus::Checked;
    record->LastLoginDate = DateTime::UtcNow();
    record->OwnAds.clear();
    Model().playerData = std::move(record);
}

// Writes the current record, creating one through Data if there is none. The leaderboards are
// reported stale only after the write succeeded; a failure is logged and returned as false.
bool PlayerDataService::SavePlayerData() {
    try {
        FileManager::SaveObjectToFile(Data(), playerFileName);
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("Player data not saved: ") + e.what());
        return false;
    }
    Services::Get<LeaderboardFreshness>().LeaderboardsStale();
    return true;
}

// An identity already in memory wins and the file is not read again. A missing file, an empty id
// and a failed read all return false, which sends Init to the login.
bool PlayerDataService::LoadSecureId() {
    if (!_secureId.empty()) {
        return true;
    }
    std::error_code ec;
    if (!std::filesystem::exists(FileManager::PathOf(secureIdFileName), ec)) {
        Engine::Log::Info("No server identity saved on this device yet");
        return false;
    }
    try {
        std::string id = FileManager::LoadSecureText(secureIdFileName, KeyStore::Current());
        if (id.empty()) {
            Engine::Log::Warning("Secure id file holds no id");
            return false;
        }
        _secureId = std::move(id);
        if (WriteLog()) {
            Engine::Log::Info("Secure ID loaded: " + std::to_string(Data().Id));
        }
        return true;
    } catch (const std::exception& e) {
        Engine::Log::Warning(e.what());
        return false;
    }
}

// An identity is never replaced while one is held: a second call returns false and writes nothing.
bool PlayerDataService::SaveSecureId(const std::string& secureId) {
    if (!_secureId.empty()) {
        Engine::Log::Error("Secure id is already available. Secure id save is prohibited!");
        return false;
    }
    // Set before the write, so when saving fails the call returns false but the running game keeps
    // the id, and CreateOrGetPlayerData asks for that player instead of creating one.
    _secureId = secureId;
    try {
        FileManager::SaveSecureText(secureId, secureIdFileName, KeyStore::Current());
    } catch (const std::exception& e) {
        Engine::Log::Error(e.what());
        return false;
    }
    if (WriteLog()) {
        Engine::Log::Info("Secure id saved");
    }
    return true;
}

// Runs on the SecureCallStarted event. An empty id means this player is not known to the server
// yet, so the choice depends on LoadSecureId or SaveSecureId having run before.
void PlayerDataService::CreateOrGetPlayerData() {
    if (_secureId.empty()) {
        Services::Get<PlayerRecordServer>().SendCreatePlayer();
    } else {
        Services::Get<PlayerRecordServer>().SendGetPlayerData(_secureId);
    }
}

void PlayerDataService::InitDataForInGameScene() {
    Services::Get<SpiderSelection>().SetSelectedSpider(Data().SelectedSpider);
}

int32_t PlayerDataService::GetCurrentLevel() {
    return GameService::LevelXp()->GetIndex(static_cast<float>(Data().Xp));
}

// The top level equals the number of entries in the level table, so with 20 entries it is 20, not
// 19.
bool PlayerDataService::MaximumLevelReached() {
    return static_cast<size_t>(GetCurrentLevel()) == GameService::LevelXp()->values.size();
}

// Counts the stored levels only, without accessory bonuses. The small unsigned levels are added as
// int, so the sum does not wrap.
int32_t PlayerDataService::PointsSpent() {
    const PlayerData& p = Data();
    return p.MaximumEnergy + p.SwingPower + p.FlyEnergyBoost + p.RestorationRate + p.AutoTarget;
}

// Worked out on each call from the player's level and the stored upgrades. It can be negative, -2
// at level 0 with nothing spent, and Increase treats that as no point left.
int32_t PlayerDataService::UpgradePointsLeft() {
    return GetCurrentLevel() * pointsToSpendPerLevel - PointsSpent() - 2;
}

size_t PlayerDataService::AccessoryCount() {
    return Services::Get<AccessoryCatalog>().AccessoryTable().size();
}

// Gives the worn accessory's bonus for one of the Attribute indices. An empty table slot counts as
// no bonus.
int32_t PlayerDataService::Bonus(size_t attribute) {
    const auto table = Services::Get<AccessoryCatalog>().AccessoryTable();
    const size_t index = Data().SelectedAccessory;
    // A record never holds an index outside the table (loading mends one); stay safe regardless.
    if (index >= table.size() || table[index] == nullptr) {
        return 0;
    }
    return table[index]->AttributeBonus(attribute);
}

void PlayerDataService::IncreaseAutoTargetLevel() {
    Increase(Data().AutoTarget);
}
void PlayerDataService::DecreaseAutoTargetLevel() {
    Decrease(Data().AutoTarget);
}
// Like the other level getters, this adds the worn accessory's bonus to the stored level, so the
// result may exceed the maximum that Increase enforces.
int32_t PlayerDataService::GetAutoTargetLevel() {
    return Data().AutoTarget + Bonus(kAutoTarget);
}
void PlayerDataService::IncreaseSwingPowerLevel() {
    Increase(Data().SwingPower);
}
void PlayerDataService::DecreaseSwingPowerLevel() {
    Decrease(Data().SwingPower);
}
int32_t PlayerDataService::GetSwingPowerLevel() {
    return Data().SwingPower + Bonus(kSwingPower);
}
void PlayerDataService::IncreaseMaximumEnergyLevel() {
    Increase(Data().MaximumEnergy);
}
void PlayerDataService::DecreaseMaximumEnergyLevel() {
    Decrease(Data().MaximumEnergy);
}
int32_t PlayerDataService::GetMaximumEnergyLevel() {
    return Data().MaximumEnergy + Bonus(kMaximumEnergy);
}
void PlayerDataService::IncreaseRestorationRate() {
    Increase(Data().RestorationRate);
}
void PlayerDataService::DecreaseRestorationRate() {
    Decrease(Data().RestorationRate);
}
int32_t PlayerDataService::GetRestorationRateLevel() {
    return Data().RestorationRate + Bonus(kRestorationRate);
}
void PlayerDataService::IncreaseFlyEnergyBoostLevel() {
    Increase(Data().FlyEnergyBoost);
}
void PlayerDataService::DecreaseFlyEnergyBoostLevel() {
    Decrease(Data().FlyEnergyBoost);
}
int32_t PlayerDataService::GetFlyEnergyBoostLevel() {
    return Data().FlyEnergyBoost + Bonus(kFlyEnergyBoost);
}

// Clearing the stored levels gives back all spent points, because PointsSpent is derived from
// these five fields.
void PlayerDataService::ResetUpgradeElementLevels() {
    PlayerData& p = Data();
    p.MaximumEnergy = p.SwingPower = p.FlyEnergyBoost = p.RestorationRate = p.AutoTarget = 0;
}

// The fallback applies while no service object is awake, for instance in a scene without one.
float PlayerDataService::GetBaseSwingPower() {
    return _singleton ? _singleton->baseSwingPower : -30.0f;
}

bool PlayerDataService::IsRewardVideoToDisplay() {
    return _rewardVideoTimer < Clock();
}

// Stores a moment on the clock, not a span: at clock time 100 with a wait of 300 it becomes 400.
// IsRewardVideoToDisplay compares strictly, so the video is offered just after 400.
void PlayerDataService::ResetRewardVideoTimer() {
    _rewardVideoTimer = Clock() + GameService::GameConfigModel()->nextRewardVideoInSec;
}

// Once the moment has passed the difference is negative, and 0 is returned instead.
float PlayerDataService::GetRemainingTimeToRewardVideo() {
    const double left = _rewardVideoTimer - Clock();
    return left > 0 ? static_cast<float>(left) : 0.0f;
}

std::string PlayerDataService::GetFormattedRemainingTimeToRewardVideo() {
    return FormatRemainingTime(_rewardVideoTimer - Clock());
}

// Minutes are not folded into hours, and seconds below 10 get a leading zero: 125 gives "2 : 05"
// and 3700 gives "61 : 40".
std::string PlayerDataService::FormatRemainingTime(double t) {
    const auto minutes = static_cast<int64_t>(std::trunc(t / 60.0));
    const auto seconds = static_cast<int64_t>(std::trunc(std::fmod(t, 60.0)));
    return std::to_string(minutes) + (seconds > 9 ? " : " : " : 0") + std::to_string(seconds);
}

// Measured in game time from the moment Init set _playStartTime.
float PlayerDataService::GetPlayedTimeInMinutes() {
    return static_cast<float>((Engine::Time::GameTime() - _playStartTime) / 60.0);
}

// One shared delegate serves both Subscribe and Unsubscribe, so the handler being removed is the
// one that was added.
const GameEventDelegate& PlayerDataService::SecureCallHandler() {
    static const GameEventDelegate handler =
        GameEventDelegate::FromCallable([] { CreateOrGetPlayerData(); }, "PlayerDataService");
    return handler;
}

void PlayerDataService::BindSecureCallStarted() {
    // Once only, whether the service object or the start-up (a boot scene without the object)
    // comes first.
    GameEvent::Unsubscribe(GameEventType::SecureCallStarted, SecureCallHandler());
    GameEvent::Subscribe(GameEventType::SecureCallStarted, SecureCallHandler());
}

void PlayerDataService::Awake() {
    _singleton = this;
    BindSecureCallStarted();
}

// The pointer is cleared only if it still refers to this object, so an older object destroyed late
// does not remove its successor.
void PlayerDataService::OnDestroy() {
    GameEvent::Unsubscribe(GameEventType::SecureCallStarted, SecureCallHandler());
    if (_singleton == this) {
        _singleton = nullptr;
    }
}

void PlayerDataService::Describe(Engine::TypeBuilder<PlayerDataService>& t) {
    t.Field("writeLog", &PlayerDataService::writeLog)
        .Field("baseSwingPower", &PlayerDataService::baseSwingPower);
}

// Clears state that outlives the service object, but no files. The next Data call makes a new
// record, and with the id empty SaveSecureId accepts one again.
void PlayerDataService::ResetState() {
    Model().playerData.reset();
    _secureId.clear();
    _rewardVideoTimer = 0;
    _playStartTime = 0;
}

}  // namespace Wispmarsh
