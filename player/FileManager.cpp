/*
 * Turns player records and secret texts into files and back, as layers that must be undone in
 * reverse order. A record is encoded, shifted and written; a secret text is encoded, sealed with a
 * stored key, shifted and written. ReadFile and WriteFile are the common bottom layer for both,
 * and format errors from decoding are turned into FileManagerError so that callers can handle one
 * type.
 */
#include "player/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/platform/AtomicFile.h"
#include "engine/platform/Platform.h"
#include "player/nrbf/PlayerDataFormat.h"

namespace Wispmarsh {

// Pass a bare file name: joining an absolute path would replace the data folder instead of
// extending it.
std::filesystem::path FileManager::PathOf(std::string_view fileName) {
    return Engine::Platform::DataFolder() / std::filesystem::path(std::string(fileName));
}

std::vector<uint8_t> FileManager::Shift(std::span<const uint8_t> bytes) {
    return PlayerDataFormat::Shift(bytes);
}

std::vector<uint8_t> FileManager::Unshift(std::span<const uint8_t> bytes) {
    return PlayerDataFormat::Unshift(bytes);
}

std::vector<uint8_t> FileManager::ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw FileManagerError("cannot open " + path.string() + ": " + std::strerror(errno));
    }
    std::vector<uint8_t> bytes;
    char buffer[16384];
    while (in) {
        in.read(buffer, sizeof buffer);
        const auto n = static_cast<size_t>(in.gcount());
        // Checked before the chunk is appended, so the vector never grows past the limit. A file
        // of exactly 1048576 bytes passes as 64 full chunks and an empty read; one more byte
        // throws.
        if (bytes.size() + n > maxFileSize) {
            throw FileManagerError(path.string() + " is larger than " + std::to_string(maxFileSize) +
                                   " bytes");
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // The loop normally ends with a short read that sets the eof and fail bits, so only the bad
    // bit counts as a read error.
    if (in.bad()) {
        throw FileManagerError("cannot read " + path.string());
    }
    return bytes;
}

void FileManager::WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::string error;
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!Engine::WriteFileAtomically(path, view, error)) {
        throw FileManagerError(error);
    }
}

void FileManager::WritePlayerData(const std::filesystem::path& path, const PlayerData& obj) {
    // Encoding and shifting finish before the file is touched, so an exception from them leaves
    // the stored record as it was.
    WriteFile(path, Shift(PlayerDataFormat::Encode(obj)));
}

FileManager::PlayerData FileManager::ReadPlayerData(const std::filesystem::path& path) {
    // Outside the try block because ReadFile already reports its failures as FileManagerError.
    const auto bytes = Unshift(ReadFile(path));
    try {
        return PlayerDataFormat::Decode(bytes);
    } catch (const Nrbf::FormatError& e) {
        throw FileManagerError(path.filename().string() + " is unreadable: " + e.what());
    }
}

void FileManager::RemoveStaleTemporaryFiles(std::initializer_list<std::string_view> fileNames) {
    const int removed =
        Engine::RemoveStaleTemporaryFiles(Engine::Platform::DataFolder(), [&](std::string_view target) {
            // Only exact matches with the given names qualify, so leftovers of other files in the
            // folder stay.
            return std::find(fileNames.begin(), fileNames.end(), target) != fileNames.end();
        });
    if (removed > 0) {
        Engine::Log::Info("Removed " + std::to_string(removed) + " temporary files of interrupted saves");
    }
}

void FileManager::SaveObjectToFile(const PlayerData& obj, std::string_view fileName) {
    WritePlayerData(PathOf(fileName), obj);
}

namespace {
// Saving and loading must use the same key name; after a change, files sealed under the old one
// could not be opened.
constexpr std::string_view kSecureKeyName = "secureid";
}

void FileManager::SaveSecureText(const std::string& text, std::string_view fileName, KeyStore& keys) {
    std::string error;
    // The first save may create the key. Without one the save fails here, before anything is
    // written, rather than storing the text unsealed.
    const auto key = keys.LoadOrCreate(kSecureKeyName, error);
    if (!key) {
        throw FileManagerError("no key to protect " + std::string(fileName) + ": " + error);
    }
    const auto plain = PlayerDataFormat::EncodeText(text);
    // The same fileName is handed to Seal here and to Open in LoadSecureText, so keep the two
    // calls in step.
    const auto sealed = SecretBox::Seal(
        *key, std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()), fileName, error);
    if (!sealed) {
        throw FileManagerError("cannot protect " + std::string(fileName) + ": " + error);
    }
    WriteFile(PathOf(fileName),
              Shift(std::span(reinterpret_cast<const uint8_t*>(sealed->data()), sealed->size())));
}

std::string FileManager::LoadSecureText(std::string_view fileName, KeyStore& keys) {
    const auto stored = Unshift(ReadFile(PathOf(fileName)));
    std::string error;
    // Load rather than LoadOrCreate: a newly made key could not open a text sealed with another,
    // so a missing key is reported as an error.
    const auto key = keys.Load(kSecureKeyName, error);
    if (!key) {
        throw FileManagerError("cannot open " + std::string(fileName) + ": " + error);
    }
    const auto plain = SecretBox::Open(
        *key, std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()), fileName, error);
    if (!plain) {
        throw FileManagerError(std::string(fileName) + " is unreadable: " + error);
    }
    try {
        return PlayerDataFormat::DecodeText(
            std::span(reinterpret_cast<const uint8_t*>(plain->data()), plain->size()));
    } catch (const Nrbf::FormatError& e) {
        throw FileManagerError(std::string(fileName) + " is unreadable: " + e.what());
    }
}

// The primary template has no body in the header, so each further type needs its own
// specialisation.
template <>
FileManager::PlayerData FileManager::LoadObjectFromFile<FileManager::PlayerData>(std::string_view fileName) {
    return ReadPlayerData(PathOf(fileName));
}

}  // namespace Wispmarsh
