// PlayerDataService: owns the one player record and the progression rules derived from it
// (level from XP, upgrade points and levels with the worn accessory's bonus, the rewarded-video
// cooldown, played time), and keeps it and the secure id on the device.
//
//   PlayerDataService::Init();                          // start-up, once
//   if (PlayerDataService::UpgradePointsLeft() > 0) PlayerDataService::IncreaseSwingPowerLevel();
//   PlayerDataService::SavePlayerData();
//
// All operations are class-level and belong to the main thread. The service component (one in
// the boot scene) carries the settings; without it the defaults apply. CreateOrGetPlayerData is
// bound to SecureCallStarted when the component is created, or at the latest by Init. The secure id is a
// secret: it is never logged or shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"
#include "shell/GameEvent.h"
#include "shell/Models.h"

namespace Wispmarsh {

class PlayerDataService : public Engine::Behaviour<PlayerDataService> {
public:
    using PlayerData = Vantorel::Wispmarsh::Common::DTOs::PlayerData;

    static constexpr int16_t maximumLevelOfUpgradeElement = 10;
    static constexpr int16_t pointsToSpendPerLevel = 2;
    static constexpr std::string_view playerFileName = "player.gd";
    static constexpr std::string_view secureIdFileName = "secureid.gd";

    // Settings of the service object.
    bool writeLog = false;
    float baseSwingPower = -30.0f;

    static Wispmarsh::PlayerDataModel& PlayerDataModel();
    // The current record (exists from Init on).
    static PlayerData& Data();

    static void Init();
    static bool LoadPlayerData();
    static void InitPlayerData();
    // Writes "player.gd"; a failure is logged as an error and returns false (the record in memory
    // stays as it is and the next save writes it again).
    static bool SavePlayerData();
    static bool LoadSecureId();
    static bool SaveSecureId(const std::string& secureId);
    static const std::string& SecureId() { return _secureId; }
    static void CreateOrGetPlayerData();
    static void InitDataForInGameScene();

    static int32_t GetCurrentLevel();
    static bool MaximumLevelReached();
    static int32_t PointsSpent();
    static int32_t UpgradePointsLeft();
    static int16_t GetMaximumLevelOfUpgradeElement() { return maximumLevelOfUpgradeElement; }

    static void IncreaseAutoTargetLevel();
    static void DecreaseAutoTargetLevel();
    static int32_t GetAutoTargetLevel();
    static void IncreaseSwingPowerLevel();
    static void DecreaseSwingPowerLevel();
    static int32_t GetSwingPowerLevel();
    static void IncreaseMaximumEnergyLevel();
    static void DecreaseMaximumEnergyLevel();
    static int32_t GetMaximumEnergyLevel();
    static void IncreaseRestorationRate();
    static void DecreaseRestorationRate();
    static int32_t GetRestorationRateLevel();
    static void IncreaseFlyEnergyBoostLevel();
    static void DecreaseFlyEnergyBoostLevel();
    static int32_t GetFlyEnergyBoostLevel();
    static void ResetUpgradeElementLevels();

    static float GetBaseSwingPower();

    // The cooldown runs on the real-time clock throughout, so pausing the game neither lengthens
    // nor shortens it.
    static bool IsRewardVideoToDisplay();
    static void ResetRewardVideoTimer();
    static float GetRemainingTimeToRewardVideo();
    static std::string GetFormattedRemainingTimeToRewardVideo();
    static std::string FormatRemainingTime(double seconds);
    static double RewardVideoTimer() { return _rewardVideoTimer; }

    static float GetPlayedTimeInMinutes();

    static PlayerDataService* Instance() { return _singleton; }

    void Awake() override;
    void OnDestroy() override;
    static void Describe(Engine::TypeBuilder<PlayerDataService>& t);

    // Forgets the record, the secure id and the timers (tests and a restart of the boot scene).
    static void ResetState();

private:
    static const GameEventDelegate& SecureCallHandler();
    static void BindSecureCallStarted();
    static bool WriteLog();
    static size_t AccessoryCount();
    static int32_t Bonus(size_t attribute);

    static inline PlayerDataService* _singleton = nullptr;
    static inline std::string _secureId;
    static inline double _rewardVideoTimer = 0;
    static inline double _playStartTime = 0;
};

}  // namespace Wispmarsh
