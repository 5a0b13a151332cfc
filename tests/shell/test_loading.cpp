/*
 * Boots the shell scene and steps it frame by frame from the loading screen to the main menu. Once
 * SceneService is seen to be Ready, loadingDelay runs down, and then the loading screen's FadeOut
 * clip shows the game tree and hides the loading screen. The tests replace single functions in the
 * fixture's roles before Boot, to hold Ready back or to record calls, and then drive time with
 * Frame and RunUntil. Where the delay matters, it is changed after Boot and before the first
 * frame.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "ShellSceneFixture.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "shell/UIAnimationUtil.h"

using namespace Wispmarsh;
using ShellTest::BootedGame;

namespace {

// Answers false while the loading node or its animator is missing, so it can be polled by RunUntil
// from the first frame on.
bool Fading() {
    Engine::Node* loading = SceneService::Loading();
    auto* a = loading ? loading->GetComponent<Engine::Animator>() : nullptr;
    return a && a->IsInState("FadeOut");
}

class Loading : public BootedGame {};

}  // namespace

TEST_F(Loading, DelayIsCountedFromTheMomentReadyIsSeen) {
    ShellTest::LogCatcher log;
    // With an empty init nothing makes the service Ready, so 120 frames pass without a fade and
    // the delay starts from the SetReady call below.
    roles->progress.init = [] {};  // the record arrives later
    Boot();
    Frame(120);
    EXPECT_FALSE(SceneService::Ready());
    EXPECT_FALSE(Fading());
    ASSERT_TRUE(SceneService::Loading());
    EXPECT_TRUE(SceneService::Loading()->IsShown());
    // The game tree may be absent or present but hidden at this point; both are accepted.
    EXPECT_FALSE(SceneService::Game() && SceneService::Game()->IsShown());

    SceneService::SetReady(true);
    const double readyAt = Engine::Time::RealTime();
    ASSERT_TRUE(RunUntil(Fading));
    const double fadeAt = Engine::Time::RealTime();
    // Seen on the next frame, then the default 6 s; not 6 s from start-up.
    EXPECT_GE(fadeAt, readyAt + 6.0);
    // A fade can start only on a frame, so up to three frames beyond the six seconds are allowed.
    EXPECT_LE(fadeAt, readyAt + 6.0 + 3 * ShellTest::kFrame);
    EXPECT_TRUE(SceneService::Loading()->IsShown());

    // The clip shows the game half-way and hides the loading screen at its end.
    ASSERT_TRUE(RunUntil([] { return !SceneService::Loading()->IsShown(); }));
    EXPECT_TRUE(SceneService::Game()->IsShown());
    // The clip lasts about a second: the loading screen may not hide sooner than that after the
    // fade was seen, less one frame of tolerance.
    EXPECT_GE(Engine::Time::RealTime(), fadeAt + 1.0 - ShellTest::kFrame);
    Frame(60);
    EXPECT_EQ(SceneService::ShownScreens(), std::vector<std::string>{"MainMenu_UI"});
    EXPECT_EQ(SceneService::MainMenuUI()->GetComponent<Engine::RectTransform>()->anchoredPosition,
              glm::vec2(0.0f));
    EXPECT_LT(SceneService::Loading()->GetComponent<Engine::CanvasGroup>()->alpha, 0.05f);
}

TEST_F(Loading, EveryAnimatorOfTheShippedContentLoads) {
    ShellTest::LogCatcher log;
    Boot();
    // The loading screen hides only after the game tree is in the scene, so the walk below also
    // covers the game's animators.
    ASSERT_TRUE(RunUntil([] { return SceneService::Loading() && !SceneService::Loading()->IsShown(); }));
    std::vector<Engine::Animator*> animators;
    // A std::function because the lambda calls itself by name. It does not test IsShown, so
    // animators on hidden nodes are collected too.
    std::function<void(Engine::Node&)> collect = [&](Engine::Node& n) {
        for (auto* a : n.GetComponents<Engine::Animator>()) animators.push_back(a);
        for (const auto& c : n.Children()) collect(*c);
    };
    for (const auto& root : GetScene().Roots()) collect(*root);
    // At least the 11 screens, the menu camera and the loading screen; the run's objects bring more.
    EXPECT_GE(animators.size(), 13u);
    for (auto* a : animators) EXPECT_FALSE(a->IsInert()) << a->GetNode().Name() << ": " << a->LoadError();
    // The streamed front() is evaluated only when the expectation fails, that is when there is at
    // least one line to print.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

TEST_F(Loading, ZeroDelayFadesOnTheFrameReadyIsSeenAfterTheLanguage) {
    std::vector<std::string> order;
    roles->translation.setLanguage = [&](const std::string&) {
        order.push_back("language " + std::to_string(Engine::Time::FrameCount()));
    };
    roles->progress.init = [] {};
    Boot(true);
    // Nothing can be Ready yet because init is empty, so the zero delay is in place before it is
    // first used.
    Service()->GetComponent<SceneService>()->loadingDelay = 0;
    Frame(3);
    EXPECT_TRUE(order.empty());
    SceneService::SetReady(true);
    Frame();
    const auto frame = Engine::Time::FrameCount();
    EXPECT_TRUE(Fading());
    // The language was set once, on the very frame on which the fade is already running; a later
    // frame would record a different number.
    EXPECT_EQ(order, std::vector<std::string>{"language " + std::to_string(frame)});
}

TEST_F(Loading, LanguageIsTheStoredChoiceOrTheDeviceLanguage) {
    struct Case {
        const char* name;
        bool stored;
        const char* value;
        const char* expected;
    } cases[] = {
        {"stored", true, "German", "German"},
        {"present but empty", true, "", "English"},
        {"absent", false, "", "English"},
    };
    for (const auto& c : cases) {
        // Each row needs a boot of its own, so the fixture is taken down and set up again by hand.
        // The framework's own SetUp and TearDown then pair with the first and last of these calls.
        TearDown();
        SetUp();
        // The "absent" row writes no key while the second row stores an empty text; both must fall
        // back to the device language, English here.
        if (c.stored) Engine::Platform::Preferences().SetString("language", c.value);
        std::string chosen;
        Engine::Node* translated = nullptr;
        roles->translation.setLanguage = [&](const std::string& l) { chosen = l; };
        roles->translation.translateObjectAndChildren = [&](Engine::Node& n) { translated = &n; };
        Boot();
        Service()->GetComponent<SceneService>()->loadingDelay = 0;
        Frame(3);
        EXPECT_EQ(chosen, c.expected) << c.name;
        // Translation starts at the root of the game tree, so that tree must exist by the time the
        // language is applied.
        EXPECT_EQ(translated, SceneService::Game()) << c.name;
    }
}

TEST_F(Loading, ARootNamedGameIsUsedAsItIsElseTheTreeIsLoadedHiddenAfterReady) {
    // This boot scene already has a root named Game, unlike the plain Boot() further down, where
    // the tree has to be loaded.
    Boot(true);
    Engine::Node* bootGame = GetScene().FindRoot("Game");
    Frame();
    // Comparing pointers shows that the existing node was adopted and not replaced by another one
    // of the same name.
    EXPECT_EQ(SceneService::Game(), bootGame);
    EXPECT_FALSE(bootGame->IsShown());
    Frame(3);
    EXPECT_EQ(GetScene().Roots().size(), 3u);  // Services, Loading, Game: nothing loaded

    TearDown();
    SetUp();
    roles->progress.init = [] {};
    Boot();
    Frame(5);
    EXPECT_EQ(SceneService::Game(), nullptr);  // created only once Ready was seen
    SceneService::SetReady(true);
    Frame();
    ASSERT_NE(SceneService::Game(), nullptr);
    EXPECT_EQ(SceneService::Game()->Name(), "Game");
    EXPECT_EQ(GetScene().FindRoot("Game"), SceneService::Game());
    // The tree arrives hidden because showing it is the fade clip's job; its screens can be looked
    // up all the same.
    EXPECT_FALSE(SceneService::Game()->IsShown());
    EXPECT_NE(SceneService::MainMenuUI(), nullptr);
}

TEST_F(Loading, WithoutAnyGameTreeTheLoadingScreenStays) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path root = fs::temp_directory_path() / ("wispmarsh-shell-" + std::to_string(::getpid()));
    fs::create_directories(root / "Scenes");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Boot reads it.
    std::ofstream(root / "Scenes" / "Boot.json") << R"({"roots": [
        {"name": "Services", "components": [{"type": "SceneService", "loadingDelay": 0}]},
        {"name": "Loading", "components": [{"type": "LoadGameController"}]}]})";
    // The folder holds nothing but this boot scene, which has no Game root, so there is neither a
    // tree to adopt nor one to load.
    Engine::Content::SetRoot(root);
    ShellTest::LogCatcher log;
    Boot();
    // With a zero delay, 30 frames would be ample for a fade to start if a game tree had been
    // found.
    Frame(30);
    EXPECT_EQ(SceneService::Game(), nullptr);
    EXPECT_TRUE(SceneService::Loading()->IsShown());
    EXPECT_TRUE(log.Contains("the loading screen stays"));
    fs::remove_all(root);
}

TEST_F(Loading, TheShippedBootReachesTheMainMenuWithItsEntryAndCameraClips) {
    int finished = 0;
    Boot();
    Frame();
    // Subscribed once the tree exists; the entry clip reports its end.
    ASSERT_TRUE(RunUntil([] { return SceneService::Game() != nullptr; }));
    auto* util = SceneService::MainMenuUI()->GetComponent<UIAnimationUtil>();
    ASSERT_NE(util, nullptr);
    util->uiAnimationUtilOnAnimationFinished.Subscribe(
        GameEventDelegate::FromCallable([&] { ++finished; }, "test"));
    ASSERT_TRUE(RunUntil([] { return !SceneService::Loading()->IsShown(); }));
    // The extra frames give a second report time to arrive, so the count of 1 below means the
    // entry clip ended exactly once.
    Frame(90);
    EXPECT_EQ(finished, 1);
    auto* menu = SceneService::MainMenuUI()->GetComponent<Engine::Animator>();
    // The value 4 picks the entry from the left, which the state on the next line confirms.
    EXPECT_EQ(menu->GetInteger("UIAnimation"), 4);
    EXPECT_TRUE(menu->IsInState("EnterLeft"));
    // The first appearance ends by setting the camera back to the menu pose.
    auto* camera = SceneService::MainMenuCameraAnimator();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetInteger("MenuAnimation"), 0);
    EXPECT_TRUE(camera->IsInState("MainMenu"));
    EXPECT_EQ(SceneService::ShownScreens(), std::vector<std::string>{"MainMenu_UI"});
}
