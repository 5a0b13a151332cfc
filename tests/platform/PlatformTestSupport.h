// Shared helpers of the platform tests: a temporary folder and a capture of log warnings.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace PlatformTest {

// Gives a test a directory of its own, which exists from construction until the object goes out of
// scope.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wispmarsh-platform-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so pattern must be a writable buffer and holds
        // the real path afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        _path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // Owner rights come back first, because a folder a test left read-only would keep its
        // entries from being removed; the error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(_path, ec);
    }
    const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
};

// Collects warnings while alive and keeps them off the console.
class WarningCapture {
public:
    WarningCapture() {
        Engine::Log::SetConsoleEnabled(false);
        // The listener captures this, so the destructor has to unregister it by _id.
        _id = Engine::Log::AddListener([this](const Engine::LogMessage& m) {
            if (m.type != Engine::LogType::Warning) return;
            std::lock_guard<std::mutex> guard(_lock);
            _warnings.emplace_back(m.text);
        });
    }
    ~WarningCapture() {
        Engine::Log::RemoveListener(_id);
        Engine::Log::SetConsoleEnabled(true);
    }
    std::vector<std::string> Warnings() {
        std::lock_guard<std::mutex> guard(_lock);
        return _warnings;
    }
    std::string All() {
        std::string all;
        // Takes no lock itself: Warnings() locks the non-recursive mutex and returns a copy.
        for (const std::string& w : Warnings()) all += w + "\n";
        return all;
    }

private:
    std::uint64_t _id = 0;
    std::mutex _lock;
    std::vector<std::string> _warnings;
};

inline std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty string, just like an empty one.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration order is unspecified; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace PlatformTest
