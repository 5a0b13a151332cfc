/*
 * Checks which addresses may be opened and how an allowed one reaches the program that opens it.
 * The table test calls the allow-check directly, while the fixture's launcher is a real shell that
 * writes its last argument to a file in a temporary folder. A test therefore opens an address and
 * then polls for that file, because the launcher runs apart from it. Warnings are captured in the
 * same fixture, so a refusal can be matched to its log text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PlatformTestSupport.h"
#include "engine/platform/UrlOpener.h"

using namespace PlatformTest;

namespace {

TEST(UrlTest, OnlyWebAndStoreAddressesAreAllowed) {
    struct Case {
        std::string url;
        bool allowed;
    } cases[] = {
        {"https://example.org/privacy", true},
        {"http://example.org", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"market://details?id=org.example.game", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"mailto:a@example.org", false},
        {"/usr/bin/xterm", false},
        {"--help", false},
        {" https://example.org", false},
        {"https://", false},
        {"", false},
        {"https://example.org/\nsecond line", false},
        {std::string("https://example.org/") + '\0' + "x", false},
        {"https://example.org/" + std::string(Engine::kMaxUrlLength, 'a'), false},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(Engine::IsAllowedUrl(c.url, reason), c.allowed) << c.url.substr(0, 60);
        // The reason must stay empty for an allowed address and be filled for a refused one.
        EXPECT_EQ(reason.empty(), c.allowed) << reason;
    }
}

class UrlOpenerTest : public ::testing::Test {
protected:
    // A launcher that writes the address it was given (its last argument) to a file.
    Engine::DesktopUrlOpener Recorder() {
        // With sh -c the first argument after the script becomes $0, here the record's path, and
        // the address added at the end becomes $1. The rename makes the record appear complete,
        // which matters because WaitForRecord takes its existence as the sign to read.
        return Engine::DesktopUrlOpener({"/bin/sh", "-c",
                                         "printf '%s' \"$1\" > \"$0.part\" && mv \"$0.part\" \"$0\"",
                                         Recorded().string()});
    }
    std::filesystem::path Recorded() const { return _folder.Path() / "argv"; }
    // The launcher runs detached; wait for its result without a fixed sleep.
    std::string WaitForRecord() {
        // 500 rounds of 10 ms limit the wait to about 5 s.
        for (int i = 0; i < 500 && !std::filesystem::exists(Recorded()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ReadAll(Recorded());
    }

    TempFolder _folder;
    WarningCapture _log;
};

TEST_F(UrlOpenerTest, AddressReachesTheLauncherAsOneUninterpretedArgument) {
    const std::string marker = (_folder.Path() / "pwned").string();
    // Any shell expansion on the way would create the marker or change the recorded text.
    const std::string url =
        "https://example.org/a?b=1&c=$(touch " + marker + ");`touch " + marker + "` '\"x\" | *";
    auto opener = Recorder();
    ASSERT_TRUE(opener.Open(url));
    EXPECT_EQ(WaitForRecord(), url);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(_log.All(), "");
}

TEST_F(UrlOpenerTest, StoreAddressOpensTheStoreWebPage) {
    auto opener = Recorder();
    ASSERT_TRUE(opener.Open("market://details?id=org.example.game"));
    EXPECT_EQ(WaitForRecord(), "https://play.google.com/store/apps/details?id=org.example.game");
}

TEST_F(UrlOpenerTest, RefusedAddressStartsNothingAndWarns) {
    auto opener = Recorder();
    EXPECT_FALSE(opener.Open("file:///etc/passwd"));
    EXPECT_FALSE(opener.Open("https://example.org/\x1b[2J"));
    ASSERT_EQ(_log.Warnings().size(), 2u);
    EXPECT_NE(_log.Warnings()[0].find("file:///etc/passwd"), std::string::npos);
    EXPECT_EQ(_log.Warnings()[1].find('\x1b'), std::string::npos);  // control characters never reach the log
    // Refusal happens before anything is started, so there is nothing to wait for.
    EXPECT_FALSE(std::filesystem::exists(Recorded()));
}

TEST_F(UrlOpenerTest, MissingLauncherGivesFalseAndAWarning) {
    // The path lies inside the test's own temporary folder, where nothing creates it.
    Engine::DesktopUrlOpener opener({(_folder.Path() / "no-such-launcher").string()});
    EXPECT_FALSE(opener.Open("https://example.org"));
    EXPECT_NE(_log.All().find("no-such-launcher"), std::string::npos) << _log.All();
}

}  // namespace
