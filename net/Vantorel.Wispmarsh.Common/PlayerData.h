// PlayerData: the player record, stored on the device and exchanged with the server. A plain
// struct: every public field below is serialized (in field-name order on the wire).
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "net/Vantorel.Serialization/DateTime.h"
#include "net/Vantorel.Serialization/Record.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"

namespace Vantorel::Wispmarsh::Common::DTOs {

struct PlayerData {
    int32_t Id = 0;
    std::string Name;         // empty when the player has none
    std::string CountryCode;  // two-letter key; empty when unknown
    Serialization::DateTime CreationDate;
    Serialization::DateTime LastLoginDate;
    int16_t LoginDays = 0;
    int16_t LoginsLastDay = 0;
    int32_t Xp = 0;
    uint8_t MaximumEnergy = 0;
    uint8_t SwingPower = 0;
    uint8_t FlyEnergyBoost = 0;
    uint8_t RestorationRate = 0;
    uint8_t AutoTarget = 0;
    int32_t Spiders = 0;  // sum of the unlocked SpiderType flags
    std::vector<Enums::AccessoryStatus> Accessories;
    uint8_t Milestone = 0;
    int32_t RecordDistance = 0;
    bool SpiderMenuChecked = false;
    bool IntroPlayed = false;
    bool TutorialCompleted = false;
    bool VideoWatched = false;
    std::vector<uint8_t> OwnAds;
    Enums::SpiderType SelectedSpider = Enums::SpiderType::Vanilla;
    uint8_t SelectedAccessory = 0;

    friend bool operator==(const PlayerData&, const PlayerData&) = default;
};

}  // namespace Vantorel::Wispmarsh::Common::DTOs

template <>
struct Vantorel::Serialization::RecordTraits<Vantorel::Wispmarsh::Common::DTOs::PlayerData> {
    using T = Vantorel::Wispmarsh::Common::DTOs::PlayerData;
    static constexpr std::string_view FullName = "Vantorel.Wispmarsh.Common.DTOs.PlayerData";
    // Declared order; the wire order is by name.
    static constexpr auto Fields = std::make_tuple(
        Field("Id", &T::Id), Field("Name", &T::Name), Field("CountryCode", &T::CountryCode),
        Field("CreationDate", &T::CreationDate), Field("LastLoginDate", &T::LastLoginDate),
        Field("LoginDays", &T::LoginDays), Field("LoginsLastDay", &T::LoginsLastDay), Field("Xp", &T::Xp),
        Field("MaximumEnergy", &T::MaximumEnergy), Field("SwingPower", &T::SwingPower),
        Field("FlyEnergyBoost", &T::FlyEnergyBoost), Field("RestorationRate", &T::RestorationRate),
        Field("AutoTarget", &T::AutoTarget), Field("Spiders", &T::Spiders),
        Field("Accessories", &T::Accessories), Field("Milestone", &T::Milestone),
        Field("RecordDistance", &T::RecordDistance), Field("SpiderMenuChecked", &T::SpiderMenuChecked),
        Field("IntroPlayed", &T::IntroPlayed), Field("TutorialCompleted", &T::TutorialCompleted),
        Field("VideoWatched", &T::VideoWatched), Field("OwnAds", &T::OwnAds),
        Field("SelectedSpider", &T::SelectedSpider), Field("SelectedAccessory", &T::SelectedAccessory));
};
