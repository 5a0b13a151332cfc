// FileManager: the player's files in the private data folder ("player.gd", "secureid.gd").
//
// Each file holds its object as an MS-NRBF stream (see PlayerDataFormat) with every byte shifted
// by byteOffset. Saving replaces the file atomically (temporary file, flushed, renamed over the old
// one), so a crash or a full disk leaves the previous file, never a truncated one. Failures are
// raised as FileManagerError with a message fit for the log.
//
//   FileManager::SaveObjectToFile(record, "player.gd");
//   PlayerData record = FileManager::LoadObjectFromFile<PlayerData>("player.gd");
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"
#include "player/KeyStore.h"
#include "player/nrbf/PlayerDataFormat.h"

namespace Wispmarsh {

class FileManagerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileManager {
public:
    using PlayerData = Vantorel::Wispmarsh::Common::DTOs::PlayerData;

    // Added to every stored byte (mod 256) on writing, subtracted on reading.
    static constexpr uint8_t byteOffset = PlayerDataFormat::kByteOffset;
    // Larger files are refused unread: a record is a few kilobytes.
    static constexpr size_t maxFileSize = 1u << 20;

    // The file in the persistent data folder.
    static std::filesystem::path PathOf(std::string_view fileName);

    static void SaveObjectToFile(const PlayerData& obj, std::string_view fileName);
    // Removes what saves of these files that were killed half way left in the data folder
    // (only their own temporary files, and none a running save still writes).
    static void RemoveStaleTemporaryFiles(std::initializer_list<std::string_view> fileNames);
    template <class T>
    static T LoadObjectFromFile(std::string_view fileName);

    // A text kept secret on the device (the secure id): sealed with a key from the key store
    // before the byte offset is applied, so a copy of the file alone does not reveal it.
    static void SaveSecureText(const std::string& text, std::string_view fileName, KeyStore& keys);
    static std::string LoadSecureText(std::string_view fileName, KeyStore& keys);

    // The stored form of serialized bytes and back.
    static std::vector<uint8_t> Shift(std::span<const uint8_t> bytes);
    static std::vector<uint8_t> Unshift(std::span<const uint8_t> bytes);

    // Whole-file access by path (the files above use these; so does the save tool).
    static std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
    static void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

    // Encodes and stores a record at any path, and reads one back.
    static void WritePlayerData(const std::filesystem::path& path, const PlayerData& obj);
    static PlayerData ReadPlayerData(const std::filesystem::path& path);
};

template <>
FileManager::PlayerData FileManager::LoadObjectFromFile<FileManager::PlayerData>(std::string_view fileName);

}  // namespace Wispmarsh
