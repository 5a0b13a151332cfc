// Helpers for the localisation tests: a content folder of their own for tables that must be
// broken or missing, and the platform pieces the service reads (preferences, device locale).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "engine/content/Content.h"
#include "engine/platform/Platform.h"
#include "localisation/TranslationService.h"
#include "tests/support/LogCatcher.h"

namespace LocalisationTest {

using TestSupport::LogCatcher;

// A content folder below the system's temporary folder holding the given files (relative path
// -> text), used as the content root while the object lives.
class ContentFolder {
public:
    explicit ContentFolder(const std::map<std::string, std::string>& files) {
        static std::atomic<int> counter{0};
        _root = std::filesystem::temp_directory_path() /
                ("wispmarsh-lang-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        for (const auto& [path, text] : files) {
            std::filesystem::create_directories((_root / path).parent_path());
            std::ofstream(_root / path, std::ios::binary) << text;
        }
        Engine::Content::SetRoot(_root);
    }
    ~ContentFolder() {
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        std::error_code ec;
        std::filesystem::remove_all(_root, ec);
    }

private:
    std::filesystem::path _root;
};

// Fresh translation state, preferences in memory and a chosen device locale for each test.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
        SetDevice("English", "en-US");
        Wispmarsh::TranslationService::Reset();
    }
    void TearDown() override {
        Wispmarsh::TranslationService::Reset();
        Engine::Platform::InstallLocale(nullptr);
        Engine::Platform::InstallPreferences(nullptr);
    }
    static void SetDevice(const std::string& language, const std::string& culture) {
        Engine::Platform::InstallLocale(
            std::make_unique<Engine::FixedLocale>(Engine::LocaleInfo{language, culture}));
    }
    static std::string StoredLanguage() { return Engine::Platform::Preferences().GetString("language"); }
};

// Table text with CR LF line ends.
inline std::string Table(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace LocalisationTest
