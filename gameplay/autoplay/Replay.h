// Replay: one run as a small binary file - what the run started from (random seed, fixed-step
// phase, frame time, screen size, spider type, upgrade levels, unlocked spiders), every press as a frame
// number and a screen point, and how the run ended - so the run can be played again frame for
// frame and checked against its recorded end.
//
//   Replay replay = pilot.LastReplay();
//   std::string error;
//   if (!WriteReplayFile(replay, "worst-1.wmr", error)) ...
//   std::optional<Replay> again = ReadReplayFile("worst-1.wmr", error);   // nullopt: error says why
//
// Layout, little-endian: "WMRP", u16 version, u16 flags (0), u64 seed, f64 fixed-step phase,
// f32 frame time, u16 width, u16 height, i32 spider type, u8 tutorial (0), 5 x u8 levels, i32 unlocked
// spiders, u32 press count, per press (u32 frame, f32 x, f32 y), then the end: u32 frame, f32 distance, u32
// flies, u8 cause, 3 x f32 final body position; last a CRC-32 of everything before it. Files are untrusted:
// every length and value is checked before use, sizes are bounded, and a bad file is an error message, never
// a crash.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/Vantorel.Wispmarsh.Common/Enums.h"

namespace Wispmarsh {

// As the shell names it (shell/Models.h); the codec needs nothing else of the game.
using SpiderType = Vantorel::Wispmarsh::Common::Enums::SpiderType;

enum class RunEnd : std::uint8_t {
    Fell = 0,
    Mowed = 1,
    TimeUp = 2,  // stopped by the player's time limit (GameOver at the recorded frame)
};

std::string_view RunEndName(RunEnd end);

// The five upgrade elements in the record's order of the upgrade menu.
struct UpgradeLevels {
    std::uint8_t autoTarget = 0;
    std::uint8_t swingPower = 0;
    std::uint8_t maximumEnergy = 0;
    std::uint8_t restorationRate = 0;
    std::uint8_t flyEnergyBoost = 0;

    static UpgradeLevels All(std::uint8_t level) { return {level, level, level, level, level}; }
    bool operator==(const UpgradeLevels&) const = default;
};

struct ReplayPress {
    std::uint32_t frame = 0;  // frames since the run was started, counted after each frame
    glm::vec2 point{0.0f};    // screen pixels, origin bottom-left
    bool operator==(const ReplayPress&) const = default;
};

struct Replay {
    static constexpr std::array<char, 4> kMagic{'W', 'M', 'R', 'P'};
    static constexpr std::uint16_t kVersion = 1;
    // Four hours of run at 60 frames per second.
    static constexpr std::uint32_t kMaxFrames = 60u * 60u * 60u * 4u;
    static constexpr std::uint32_t kMaxPresses = 1u << 18;
    static constexpr std::uint8_t kMaxLevel = 100;
    static constexpr std::size_t kHeaderBytes = 4 + 2 + 2 + 8 + 8 + 4 + 2 + 2 + 4 + 1 + 5 + 4 + 4;
    static constexpr std::size_t kPressBytes = 12;
    static constexpr std::size_t kEndBytes = 4 + 4 + 4 + 1 + 12;
    static constexpr std::size_t kMaxFileBytes = kHeaderBytes + kMaxPresses * kPressBytes + kEndBytes + 4;

    // How the run started.
    std::uint64_t seed = 0;
    double fixedStepPhase = 0;
    float frameTime = 1.0f / 60.0f;  // seconds per frame, the same for every frame
    std::uint16_t screenWidth = 0;
    std::uint16_t screenHeight = 0;
    SpiderType spider = SpiderType{};
    UpgradeLevels levels;
    std::int32_t unlockedSpiders = 0;
    std::vector<ReplayPress> presses;

    // How it ended.
    std::uint32_t endFrame = 0;
    float distance = 0;
    std::uint32_t flies = 0;
    RunEnd end = RunEnd::Fell;
    glm::vec3 finalPosition{0.0f};
};

std::vector<std::uint8_t> EncodeReplay(const Replay& replay);
// The CRC-32 (IEEE) a replay file ends with, over every byte before it.
std::uint32_t ReplayChecksum(std::span<const std::uint8_t> bytes);
// nullopt with the reason in error for anything that is not a whole, consistent replay.
std::optional<Replay> DecodeReplay(std::span<const std::uint8_t> bytes, std::string& error);

bool WriteReplayFile(const Replay& replay, const std::filesystem::path& file, std::string& error);
std::optional<Replay> ReadReplayFile(const std::filesystem::path& file, std::string& error);

// A spider type by its name ("Vanilla", "catchy", ...); nullopt for anything else.
std::optional<SpiderType> SpiderTypeFromName(std::string_view name);
bool IsSpiderType(std::int32_t value);

}  // namespace Wispmarsh
