// Cloud save start-up paths: the desktop games service with real saved-game files, and a games
// service whose answers the test releases itself, for the race against the skip timer.
#include <gtest/gtest.h>

#include <fstream>

#include "PlayerTestSupport.h"

namespace {

using namespace Wispmarsh;
using PlayerTest::PlayerFixture;
using P = PlayerDataService;

// Answers sign-in at once and holds the open request until the test answers it.
class HeldGamesService final : public GamesService {
public:
    // The settings choose how far start-up gets, and the counters show which requests were made. A
    // test sets them before Init, since sign-in is answered inside the call.
    bool signInSucceeds = true;
    bool savedGames = true;
    int authentications = 0;
    int reads = 0;
    int commits = 0;
    // Empty until an open request arrives, so testing it tells whether start-up got that far.
    Opened pendingOpen;
    // What a read answers.
    bool readSucceeds = true;
    std::vector<uint8_t> data;

    void Authenticate(Done done) override {
        ++authentications;
        _signedIn = signInSucceeds;
        done(signInSucceeds, signInSucceeds ? "ok" : "no account");
    }
    bool IsAuthenticated() const override { return _signedIn; }
    std::string UserName() const override { return "tester"; }
    bool HasSavedGameClient() const override { return savedGames; }
    void OpenSavedGame(const std::string& name, Opened done) override { pendingOpen = std::move(done); }
    void ReadSavedGame(const SavedGameHandle&, Read done) override {
        ++reads;
        done(readSucceeds, readSucceeds ? "ok" : "read error", data);
    }
    void CommitUpdate(const SavedGameHandle&, std::vector<uint8_t>, std::string, Done done) override {
        ++commits;
        done(true, "ok");
    }
    // Must be called only while a request is held. The callback is moved out before it runs, so a
    // new request made from inside it would not overwrite the one being executed. A failed open
    // passes a null handle.
    void AnswerOpen(bool success) {
        auto done = std::move(pendingOpen);
        done(success, success ? "opened" : "open error", success ? std::make_shared<SavedGame>() : nullptr);
    }

private:
    bool _signedIn = false;
};

class CloudSave : public PlayerFixture {
protected:
    // The installed service is owned by GamesService, so the returned reference holds only until
    // another one is installed.
    HeldGamesService& Held() {
        auto service = std::make_unique<HeldGamesService>();
        auto* raw = service.get();
        GamesService::Install(std::move(service));
        return *raw;
    }
    std::filesystem::path SavedGames() const { return Root() / "saved"; }
    void UseDesktop() { GamesService::Install(std::make_unique<DesktopGamesService>(SavedGames())); }
    void WriteSave(const std::string& file, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(SavedGames());
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before Init reads it.
        std::ofstream(SavedGames() / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The expected list of connections. Comparing whole lists also catches a second connection,
    // not just a missing one.
    const std::vector<std::string> cloud{"CloudSaveService"};
};

TEST_F(CloudSave, SavedGameOnANewDeviceBringsBackTheIdAndWaitsForTheRecord) {
    UseDesktop();
    WriteSave("WispmarshSave.save", CloudSaveService::EncodeSavedGame("cloud-id"));
    P::Init();
    EXPECT_EQ(P::SecureId(), "cloud-id");
    // The id from the cloud is also stored on the device.
    EXPECT_TRUE(std::filesystem::exists(DataFile("secureid.gd")));
    EXPECT_EQ(connects, cloud);
    EXPECT_FALSE(SceneService::Ready()) << "the loading screen waits for the server's record";
    // The secure id must not show up in the log.
    EXPECT_EQ(log.All().find("cloud-id"), std::string::npos);

    // No record from the server: released after recordWait (10 s real time).
    CloudSaveService::Poll(5, 5);
    // Times are passed in by hand, so the 10 s wait costs no real time: at 5 s the screen is still
    // held, at 10 s it is released.
    EXPECT_FALSE(SceneService::Ready());
    CloudSaveService::Poll(10, 10);
    EXPECT_TRUE(SceneService::Ready());
    EXPECT_TRUE(log.Has(Engine::LogType::Warning, "no player record from the server in time"));
}

TEST_F(CloudSave, NewestCopyOfASyncedSavedGameWins) {
    UseDesktop();
    WriteSave("WispmarshSave.save", CloudSaveService::EncodeSavedGame("old-id"));
    WriteSave("WispmarshSave (2).save", CloudSaveService::EncodeSavedGame("new-id"));
    // This file is the newest of the three but its name only shares the prefix. A match by prefix
    // alone would bring back not-a-copy.
    WriteSave("WispmarshSaveOther.save", CloudSaveService::EncodeSavedGame("not-a-copy"));
    const auto now = std::filesystem::file_time_type::clock::now();
    // Times are set explicitly because files written in quick succession could carry equal ones.
    std::filesystem::last_write_time(SavedGames() / "WispmarshSave.save", now - std::chrono::hours(2));
    std::filesystem::last_write_time(SavedGames() / "WispmarshSave (2).save", now - std::chrono::hours(1));
    std::filesystem::last_write_time(SavedGames() / "WispmarshSaveOther.save", now);
    P::Init();
    EXPECT_EQ(P::SecureId(), "new-id");
}

TEST_F(CloudSave, NewAccountGetsTheServersIdSavedLater) {
    UseDesktop();
    P::Init();
    // No saved game yet: the outdated-layout path, released at once, but the game stays open.
    EXPECT_EQ(connects, cloud);
    EXPECT_TRUE(SceneService::Ready());
    EXPECT_TRUE(CloudSaveService::HasSavedGame());
    // The game opened during Init is still held, so the id can be written to it without opening
    // again.
    CloudSaveService::SaveGame("server-id");
    std::ifstream in(SavedGames() / "WispmarshSave.save", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(CloudSaveService::DecodeSavedGame(bytes), "server-id");
    EXPECT_TRUE(std::filesystem::exists(SavedGames() / "WispmarshSave.description"));
}

TEST_F(CloudSave, AnswerAfterTheSkipTimeIsIgnored) {
    auto& held = Held();
    P::Init();
    ASSERT_EQ(held.authentications, 1);
    ASSERT_TRUE(held.pendingOpen);
    // 2.9 s is still inside the skip time, and 3.0 s, polled next, already counts as over it.
    CloudSaveService::Poll(2.9, 2.9);
    EXPECT_TRUE(connects.empty());
    CloudSaveService::Poll(3.0, 3.0);
    EXPECT_TRUE(CloudSaveService::LoadgameSkipped());
    EXPECT_EQ(connects, cloud);
    EXPECT_FALSE(SceneService::Ready()) << "released by the server's record, not by the timer";

    // The held service now has a valid id to give, so an empty SecureId below means that the late
    // answer was dropped. The read count of 0 shows that it was dropped before any read.
    held.data = CloudSaveService::EncodeSavedGame("late-id");
    held.AnswerOpen(true);
    EXPECT_EQ(held.reads, 0);
    EXPECT_TRUE(P::SecureId().empty());
    EXPECT_FALSE(CloudSaveService::HasSavedGame());
    EXPECT_EQ(connects, cloud);

    // The server then creates a player; its id stays on the device only.
    CloudSaveService::SaveGame("server-id");
    // The late game was never taken over, so there is nothing to commit to.
    EXPECT_EQ(held.commits, 0);
    // The 10 s wait for the record starts at the skip, not at start-up: 3 + 10 = 13.
    CloudSaveService::Poll(13.0, 13.0);
    EXPECT_TRUE(SceneService::Ready());
}

TEST_F(CloudSave, AnswerBeforeTheSkipTimeStopsTheTimer) {
    auto& held = Held();
    held.data = CloudSaveService::EncodeSavedGame("early-id");
    P::Init();
    CloudSaveService::Poll(1.0, 1.0);
    held.AnswerOpen(true);
    // 5 s is past the skip time, so a timer still running would set LoadgameSkipped here or
    // connect a second time.
    CloudSaveService::Poll(5.0, 5.0);
    EXPECT_FALSE(CloudSaveService::LoadgameSkipped());
    EXPECT_EQ(P::SecureId(), "early-id");
    EXPECT_EQ(connects, cloud);
    SceneService::SetReady(true);  // the server's record arrived
    CloudSaveService::SaveGame("x");
    // Unlike after a skip, the game opened in time stays in use and takes the new id.
    EXPECT_EQ(held.commits, 1);
}

TEST_F(CloudSave, EveryFailureConnectsWithoutAnIdAndReleasesTheLoadingScreen) {
    // Each row goes wrong at one step of sign-in, client, open, read and content, in that order.
    // The flags after the failing step stay true but are not reached. The last three rows pass all
    // four flags and fail on the content: nothing at all, an empty id, and a length of 9 with one
    // byte behind it.
    const struct {
        const char* name;
        bool signIn, client, open, read;
        std::vector<uint8_t> data;
    } cases[] = {
        {"sign-in fails", false, true, true, true, {}},
        {"no saved-game client", true, false, true, true, {}},
        {"open fails", true, true, false, true, {}},
        {"read fails", true, true, true, false, {}},
        {"empty saved game", true, true, true, true, {}},
        {"empty text", true, true, true, true, CloudSaveService::EncodeSavedGame("")},
        {"undecodable", true, true, true, true, {9, 0, 0, 0, 'a'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is static, so without these resets an id, a connection or a released loading
        // screen from one row would satisfy the next.
        P::ResetState();
        CloudSaveService::ResetState();
        SceneService::SetReady(false);
        connects.clear();
        auto& held = Held();
        held.signInSucceeds = c.signIn;
        held.savedGames = c.client;
        held.readSucceeds = c.read;
        held.data = c.data;
        P::Init();
        // The first two rows stop before the open request, so there is no callback to answer.
        if (held.pendingOpen) held.AnswerOpen(c.open);
        EXPECT_EQ(connects, cloud);
        EXPECT_TRUE(SceneService::Ready());
        EXPECT_TRUE(P::SecureId().empty());
    }
    // A platform without a games service behaves as a failed sign-in.
    P::ResetState();
    CloudSaveService::ResetState();
    SceneService::SetReady(false);
    connects.clear();
    GamesService::Install(std::make_unique<NullGamesService>());
    P::Init();
    EXPECT_EQ(connects, cloud);
    EXPECT_TRUE(SceneService::Ready());
}

TEST_F(CloudSave, InactiveServiceConnectsAtOnce) {
    auto& held = Held();
    // No scene runs this object, so the test calls Awake and OnDestroy itself. Init has to come
    // between them to see the inactive setting, and OnDestroy runs before the local object goes
    // away.
    CloudSaveService service;
    service.active = false;
    service.Awake();
    P::Init();
    service.OnDestroy();
    // An inactive service does not even sign in.
    EXPECT_EQ(held.authentications, 0);
    EXPECT_EQ(connects, cloud);
    EXPECT_TRUE(SceneService::Ready());
}

TEST(CloudSaveContent, DecodesOnlyAOneTextSequence) {
    EXPECT_EQ(CloudSaveService::DecodeSavedGame(CloudSaveService::EncodeSavedGame("abc")), "abc");
    // The content is a 4-byte little-endian length and then the text. No bytes, a length of 0 and
    // a length of -1 count as holding no text and give nullopt.
    EXPECT_EQ(CloudSaveService::DecodeSavedGame({}), std::nullopt);
    EXPECT_EQ(CloudSaveService::DecodeSavedGame({0, 0, 0, 0}), std::nullopt);
    EXPECT_EQ(CloudSaveService::DecodeSavedGame({0xFF, 0xFF, 0xFF, 0xFF}), std::nullopt);
    // These throw instead: a length cut short, a text shorter than its length of 5, a byte left
    // over after a text of 1, and a length of 65536 with nothing behind it.
    EXPECT_THROW(CloudSaveService::DecodeSavedGame({1, 0}), std::exception);
    EXPECT_THROW(CloudSaveService::DecodeSavedGame({5, 0, 0, 0, 'a', 'b'}), std::exception);
    EXPECT_THROW(CloudSaveService::DecodeSavedGame({1, 0, 0, 0, 'a', 'b'}), std::exception);
    EXPECT_THROW(CloudSaveService::DecodeSavedGame({0, 0, 1, 0}), std::exception);
}

// Broken UTF-8 was read as replacement characters: another id than the one saved, and one whose
// own saved game could be too long to read back.
TEST(CloudSaveContent, RefusesATextThatIsNotUtf8) {
    // A valid two-byte character passes, so the refusals below are not aimed at every byte above
    // 0x7F.
    EXPECT_EQ(CloudSaveService::DecodeSavedGame({2, 0, 0, 0, 0xC3, 0xA9}), "\xC3\xA9");
    // The length bytes B9 01 give 0x1B9, which is 441. The byte 0xC1 cannot occur in UTF-8, and
    // 441 replacement characters of 3 bytes each would grow the text to 1323 bytes.
    std::vector<uint8_t> overlong = {0xB9, 0x01, 0, 0};
    overlong.resize(4 + 0x1B9, 0xC1);
    const std::vector<std::vector<uint8_t>> broken = {
        {3, 0, 0, 0, 'a', 0xFF, 'b'},
        {2, 0, 0, 0, 0xC3, '('},
        {1, 0, 0, 0, 0x80},
        overlong,
    };
    for (const auto& bytes : broken) {
        EXPECT_THROW(CloudSaveService::DecodeSavedGame(bytes), std::exception) << bytes.size() << " bytes";
    }
}

}  // namespace
