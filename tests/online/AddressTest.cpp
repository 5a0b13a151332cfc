// Where the game looks for its server: the address settings and their sources, the address
// lookup with the system resolver, and the choice of address family.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/platform/PreferenceStore.h"
#include "online/PlayerServerService.h"
#include "online/PlayerServerSettings.h"
#include "online/ServerAddressLookup.h"
#include "tests/support/LogCatcher.h"

namespace {

using namespace Wispmarsh;

TEST(ServerAddressText, ParsesHostPortFormsAndRejectsTheRest) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int32_t port;  // 0: none given
    };
    // A port must be all digits and lie within 1 to 65535. Text with several colons and no
    // brackets is taken as an IPv6 address without a port, so brackets are needed to add one, and
    // they accept nothing but IPv6. An empty host or one with a space is refused.
    const Case cases[] = {
        {"127.0.0.1:27800", true, "127.0.0.1", 27800},
        {"play.example.org:1", true, "play.example.org", 1},
        {"play.example.org", true, "play.example.org", 0},
        {"[::1]:27800", true, "::1", 27800},
        {"[fd00::2]", true, "fd00::2", 0},
        {"fd00::2", true, "fd00::2", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:12x", false, "", 0},
        {":27800", false, "", 0},
        {"[not-v6]:1", false, "", 0},
        {"a b:1", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        const auto parsed = ServerAddress::Parse(c.text);
        // Ends the test on a mismatch, because the lines below dereference the result.
        ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(parsed->host, c.host) << c.text;
        // Zero can stand for "none given" because the parser refuses it as a real port.
        EXPECT_EQ(parsed->port.value_or(0), c.port) << c.text;
    }
}

// Gives each test its own config file and preference store. The process id in the directory name
// keeps test runs in parallel processes apart, and TearDown removes the directory so no config
// reaches the next test.
class Overrides : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("wispmarsh-online-settings-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        sources.configFile = dir / "server.json";
        sources.preferences = &prefs;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // ApplyOverrides reads it. A second call replaces the earlier content.
    void WriteConfig(const std::string& text) { std::ofstream(sources.configFile) << text; }

    std::filesystem::path dir;
    Engine::MemoryPreferenceStore prefs;
    OverrideSources sources;
    TestSupport::LogCatcher log;
};

// Adds the sources from weakest to strongest: config file, preferences, environment, command line.
// Earlier sources stay set, so each step shows the new one winning over them.
TEST_F(Overrides, EachSourceOverridesTheOneBefore) {
    WriteConfig(R"({"host": "config.example.org", "port": 1001, "netProtocol": "tcp", "connectionWindow": 400,
                    "logReceive": true})");
    PlayerServerSettings s;
    ApplyOverrides(s, sources);
    EXPECT_EQ(s.host, "config.example.org");
    EXPECT_EQ(s.port, 1001);
    EXPECT_EQ(s.netProtocol, NetProtocol::TCP);
    EXPECT_EQ(s.connectionWindow, 400);
    EXPECT_TRUE(s.logReceive);

    prefs.SetString("serverHost", "prefs.example.org");
    prefs.SetInt("serverPort", 1002);
    // Back to the defaults, so the values checked next come from this pass alone and not from the
    // previous one.
    s = {};
    ApplyOverrides(s, sources);
    EXPECT_EQ(s.host, "prefs.example.org");
    EXPECT_EQ(s.port, 1002);
    EXPECT_EQ(s.connectionWindow, 400) << "a later source leaves what it does not set";

    sources.environmentAddress = "env.example.org:1003";
    s = {};
    ApplyOverrides(s, sources);
    EXPECT_EQ(s.host, "env.example.org");
    EXPECT_EQ(s.port, 1003);

    sources.commandLineAddress = "[::1]:1004";
    s = {};
    ApplyOverrides(s, sources);
    EXPECT_EQ(s.host, "::1");
    EXPECT_EQ(s.port, 1004);
}

TEST_F(Overrides, BrokenSourcesAreSkippedWithAWarning) {
    PlayerServerSettings defaults;
    // Each entry fails in its own way: a port that is text, an unknown protocol, an interval that
    // is not taken over, and a misspelt key. The stored port 70000 is above 65535, and the
    // environment address has no numeric port.
    WriteConfig(R"({"port": "many", "netProtocol": "carrier-pigeon", "pingInterval": 1, "hots": "x"})");
    prefs.SetInt("serverPort", 70000);
    sources.environmentAddress = "host:port";
    PlayerServerSettings s;
    ApplyOverrides(s, sources);
    EXPECT_EQ(s.port, defaults.port);
    EXPECT_EQ(s.netProtocol, defaults.netProtocol);
    EXPECT_EQ(s.pingInterval, defaults.pingInterval);
    EXPECT_EQ(s.host, defaults.host);
    EXPECT_TRUE(log.Contains("unknown server setting \"hots\""));
    EXPECT_TRUE(log.Contains("WISPMARSH_SERVER_ADDRESS"));

    WriteConfig("{ not json");
    // Text that cannot be parsed is reported in the log; the call does not throw.
    ApplyOverrides(s, sources);
    EXPECT_TRUE(log.Contains("is not a JSON object"));
}

TEST(ServerOptions, TakesServerFromTheCommandLineAndLeavesTheRest) {
    std::vector<std::string> args{"--trace-navigation", "--server", "192.0.2.1:9000", "--start-run"};
    std::string error;
    ASSERT_TRUE(ParseOnlineOptions(args, error)) << error;
    // The option and its value are removed from the list, and the other arguments keep their order
    // for whoever parses them next.
    EXPECT_EQ(args, (std::vector<std::string>{"--trace-navigation", "--start-run"}));
    EXPECT_EQ(CommandLineServerAddress(), "192.0.2.1:9000");

    std::vector<std::string> bad{"--server", "nope:"};
    EXPECT_FALSE(ParseOnlineOptions(bad, error));
    EXPECT_NE(error.find("host:port"), std::string::npos);
    std::vector<std::string> missing{"--server"};
    EXPECT_FALSE(ParseOnlineOptions(missing, error));
    // The address is kept outside this test's own variables, so it is cleared to keep it from
    // later tests.
    SetCommandLineServerAddress({});
}

TEST(LogMask, SwitchesMapToTheConnectorBits) {
    PlayerServerSettings s;
    s.logError = false;
    // With logError turned off nothing remains, so the other switches are off by default.
    EXPECT_EQ(s.LogMask(), 0);
    s.logConnection = s.logKeepalive = s.logReceive = s.logSend = s.logSendProblem = s.logError = true;
    // Six switches produce seven bits, so the mapping is not one bit per switch.
    EXPECT_EQ(s.LogMask(), 1 | 2 | 4 | 64 | 1024 | 2048 | 4096);
}

// Dereferences the parse result without a check, so it may only be given text that is a valid
// address.
IpAddress Ip(const char* text) {
    return *IpAddress::Parse(text);
}

TEST(AddressFamily, OnlyARealIpv4NetworkCounts) {
    struct Case {
        std::vector<IpAddress> device;
        bool ipv4;
    };
    const Case cases[] = {
        {{Ip("127.0.0.1"), Ip("::1"), Ip("192.0.2.2")}, true},
        {{Ip("127.0.0.1"), Ip("fd00::2")}, false},
        {{Ip("169.254.10.3"), Ip("fd00::2")}, false},
        {{Ip("0.0.0.5")}, false},
        {{Ip("10.169.254.1")}, true},
        {{}, false},
    };
    TestSupport::LogCatcher quiet(true);
    for (const Case& c : cases) {
        // The label uses back(), which must not be called on the empty device list of the last
        // case.
        EXPECT_EQ(IsIpv4available(c.device), c.ipv4) << (c.device.empty() ? "none" : c.device.back().text);
    }
}

TEST(AddressChoice, FirstOfTheWantedFamilyElseItsFallback) {
    PlayerServerSettings settings;
    settings.fallbackIpv4 = "198.51.100.4";
    settings.fallbackIpv6 = "2001:db8::4";
    const std::vector<IpAddress> both{Ip("2001:db8::1"), Ip("198.51.100.1"), Ip("198.51.100.2")};
    struct Case {
        std::vector<IpAddress> ips;
        bool ipv4;
        const char* chosen;
        const char* error;
    };
    const Case cases[] = {
        {both, true, "198.51.100.1", ""},
        {both, false, "2001:db8::1", ""},
        {{Ip("2001:db8::1")}, true, "198.51.100.4", "ps_no_ipv4"},
        {{Ip("198.51.100.1")}, false, "2001:db8::4", "ps_no_ipv6"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(PlayerServerService::ChooseAddress(c.ips, c.ipv4, settings, error).text, c.chosen);
        EXPECT_EQ(error, c.error);
    }
    settings.fallbackIpv6 = "not an address";
    std::string error;
    // An empty list leads to the fallback, and one that is not an address throws, as there is
    // nothing left to return.
    EXPECT_THROW(PlayerServerService::ChooseAddress({}, false, settings, error), std::invalid_argument);
}

class Lookup : public ::testing::Test {
protected:
    // The lookup keeps its state in static functions shared by all tests, so it is cleared before
    // and after each one.
    void SetUp() override { ServerAddressLookup::Clear(); }
    void TearDown() override { ServerAddressLookup::Clear(); }
    // Polls for at most 500 * 10 ms, about five seconds, so a stuck lookup fails the test and does
    // not hang it.
    bool WaitFinished() {
        for (int i = 0; i < 500 && !ServerAddressLookup::DnsFinished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ServerAddressLookup::DnsFinished();
    }
    TestSupport::LogCatcher log{true};
};

TEST_F(Lookup, LiteralAddressSkipsTheResolver) {
    ServerAddressLookup::FetchIPsFromDNS("198.51.100.9");
    EXPECT_TRUE(ServerAddressLookup::DnsFinished()) << "no worker is needed for a literal address";
    EXPECT_EQ(ServerAddressLookup::ServerIPs(), std::vector<IpAddress>{Ip("198.51.100.9")});
    EXPECT_TRUE(log.Contains("Host is set with IP. Skipping DNS lookup"));
    EXPECT_FALSE(log.Contains("Dns Lookup time"));
}

TEST_F(Lookup, ResolverAnswersOnTheWorker) {
    ServerAddressLookup::FetchIPsFromDNS("localhost");
    ASSERT_TRUE(WaitFinished());
    const auto ips = ServerAddressLookup::ServerIPs();
    // Looks for the address among the results, because localhost may resolve to ::1 as well.
    EXPECT_NE(std::find(ips.begin(), ips.end(), Ip("127.0.0.1")), ips.end());
    EXPECT_TRUE(log.Contains("Dns Lookup time:"));
    EXPECT_FALSE(log.Contains("ps_dns_lookup_failed"));
}

TEST_F(Lookup, UnknownHostEndsEmptyWithItsWarning) {
    // The .invalid top-level domain is reserved and never resolves. A failed lookup must still
    // count as finished, or anyone waiting for it would wait forever.
    ServerAddressLookup::FetchIPsFromDNS("no-such-host.invalid");
    ASSERT_TRUE(WaitFinished());
    EXPECT_TRUE(ServerAddressLookup::ServerIPs().empty());
    // The odd spelling has to match the logged message letter for letter.
    EXPECT_TRUE(log.Contains("Dns Lookup ecxeption: "));
    EXPECT_TRUE(log.Contains("ps_dns_lookup_failed"));
}

TEST_F(Lookup, ClearDropsTheAnswerOfALookupStillRunning) {
    ServerAddressLookup::FetchIPsFromDNS("localhost");
    ServerAddressLookup::Clear();
    // Gives the abandoned worker time to finish. Its late answer must be dropped, or the addresses
    // of an old host would appear after Clear. Polling cannot help here, as the test expects
    // nothing to happen.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(ServerAddressLookup::DnsFinished());
    EXPECT_TRUE(ServerAddressLookup::ServerIPs().empty());
}

}  // namespace
