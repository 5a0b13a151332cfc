/*
 * Checks the small UI helpers of the shell: level area, scaling, animation notices, store link and
 * menu spider. The calculations are tested as plain functions first and then through the widgets
 * or components that use them. Fake roles are installed with Services::Scoped inside a block, so
 * they are withdrawn before the fake itself is destroyed. Screen size and URL opener are global
 * and are reset at the end of their tests.
 */
#include <gtest/gtest.h>

#include "ShellSceneFixture.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/Screen.h"
#include "shell/GUIScalerUtil.h"
#include "shell/GameService.h"
#include "shell/MainMenuSpiderModel.h"
#include "shell/UIAnimationUtil.h"
#include "shell/UIMath.h"
#include "shell/UIService.h"

using namespace Wispmarsh;

TEST(LevelArea, ValuesBetweenThresholdsAndAtTheTop) {
    // Levels count from 1, so 150 lies in level 2, between 100 and 300. The slider shows the share
    // of that span: (150 - 100) / (300 - 100) = 0.25.
    ValueListModel levels{{0, 100, 300}};
    auto v = ComputeLevelArea(levels, levels.GetIndex(150), 150, false, "Level");
    EXPECT_EQ(v.currentLevel, "Level 2");
    EXPECT_EQ(v.nextLevel, "Level 3");
    EXPECT_EQ(v.currentLevelXP, "100");
    EXPECT_EQ(v.nextLevelXP, "300");
    EXPECT_EQ(v.currentXP, "150");
    EXPECT_TRUE(v.showNext);
    EXPECT_FLOAT_EQ(v.slider, 0.25f);

    // At the top there is no next threshold to measure against, so the slider is simply full. The
    // XP is shown without decimals: 450.4 becomes "450".
    auto top = ComputeLevelArea(levels, 3, 450.4f, true, "Level");
    EXPECT_EQ(top.currentLevel, "Level 3");
    EXPECT_EQ(top.currentLevelXP, "300");
    EXPECT_EQ(top.currentXP, "450");
    EXPECT_FALSE(top.showNext);
    EXPECT_FLOAT_EQ(top.slider, 1.0f);

    // A level beyond the table (broken record) reads no further than its end.
    auto beyond = ComputeLevelArea(levels, 9, 5000, false, "Level");
    EXPECT_FALSE(beyond.showNext);
    EXPECT_EQ(beyond.currentLevelXP, "300");
}

class LevelAreaWidgets : public ShellTest::BootedGame {};

TEST_F(LevelAreaWidgets, UpdateLevelAreaFillsTheWidgetsAndHidesTheNextLevelAtTheTop) {
    Boot();
    Frame();
    auto* levels = GameService::LevelXp();
    levels->values = {0, 100, 300};
    float xp = 150;
    bool top = false;
    // Captured by reference, so the second half of the test changes the player's state by
    // assigning to xp and top.
    roles->progress.playerXp = [&] { return xp; };
    roles->progress.maximumLevelReached = [&] { return top; };
    roles->translation.translate = [](const std::string& key) {
        return key == "#Level" ? std::string("Stufe") : key;
    };
    auto& area = GetScene().CreateRoot("LevelArea");
    auto make = [&](const char* name) { return area.CreateChild(name)->AddComponent<Engine::Text>(); };
    auto *level = make("Level"), *levelXp = make("LevelXp"), *next = make("Next"), *nextXp = make("NextXp"),
         *current = make("Xp");
    auto* bar = area.CreateChild("Bar")->AddComponent<Engine::Slider>();

    UIService::UpdateLevelArea(level, levelXp, next, nextXp, bar, current);
    EXPECT_EQ(level->text, "Stufe 2");
    EXPECT_EQ(next->text, "Stufe 3");
    EXPECT_EQ(nextXp->text, "300");
    EXPECT_FLOAT_EQ(bar->Value(), 0.25f);

    xp = 300;
    top = true;
    // The two optional texts may be null. levelXp therefore keeps the "100" from the first call,
    // which is checked last.
    UIService::UpdateLevelArea(level, nullptr, next, nextXp, bar, nullptr);  // optional texts left out
    EXPECT_EQ(level->text, "Stufe 3");
    EXPECT_FALSE(next->GetNode().IsShown());
    EXPECT_FALSE(nextXp->GetNode().IsShown());
    EXPECT_FLOAT_EQ(bar->Value(), 1.0f);
    EXPECT_EQ(levelXp->text, "100");  // untouched
}

// The factor is the smaller of the width and height ratios, limited by the fixed maximum. 720/1080
// and 1280/1920 both give 0.6667; 2160/1080 gives 2 and is cut to 1.6; at 1080 x 960 the width
// gives 1 but the height 0.5. A reference size of 0 yields 0 instead of a division by zero.
TEST(ScaleFactor, SmallerRatioCappedOrFixedScale) {
    EXPECT_NEAR(ComputeScaleFactor(1080, 1920, 1.6f, 720, 1280), 0.6667f, 1e-4f);
    EXPECT_FLOAT_EQ(ComputeScaleFactor(1080, 1920, 1.6f, 2160, 3840), 1.6f);
    EXPECT_FLOAT_EQ(ComputeScaleFactor(1080, 1920, 1.6f, 1080, 960), 0.5f);  // height decides
    EXPECT_EQ(ComputeScaleFactor(0, 1920, 1.6f, 720, 1280), 0.0f);
}

class Scaler : public ShellTest::BootedGame {};

TEST_F(Scaler, AppliesOnceOnItsFirstFrame) {
    Engine::Screen::SetSize(720, 1280);
    auto& node = GetScene().CreateRoot("Panel");
    auto* s = node.AddComponent<GUIScalerUtil>();
    s->referenceWidth = 1080;
    s->referenceHeight = 1920;
    auto& fixed = GetScene().CreateRoot("Fixed");
    auto* f = fixed.AddComponent<GUIScalerUtil>();
    // A fixed scale is applied as it stands, per axis, instead of the computed factor.
    f->fixScale = {2, 3, 4};
    Frame();
    EXPECT_NEAR(s->scaleFactor, 0.6667f, 1e-4f);
    EXPECT_NEAR(node.LocalScale().x, 0.6667f, 1e-4f);
    EXPECT_EQ(fixed.LocalScale(), glm::vec3(2, 3, 4));
    // The larger screen would now give 1.6, so an unchanged 0.6667 shows that later frames leave
    // the scale alone.
    Engine::Screen::SetSize(2160, 3840);
    Frame();
    EXPECT_NEAR(node.LocalScale().y, 0.6667f, 1e-4f);  // not recomputed
    Engine::Screen::Reset();
}

TEST(UIAnimationUtilNotices, FinishedCallsSubscribersInOrderAndCloseHidesTheNode) {
    Engine::Scene scene;
    auto& node = scene.CreateRoot("Screen");
    auto* util = node.AddComponent<UIAnimationUtil>();
    std::vector<int> calls;
    // The delegates are kept in variables because Unsubscribe needs the same one that was
    // subscribed.
    auto first = GameEventDelegate::FromCallable([&] { calls.push_back(1); }, "first");
    auto second = GameEventDelegate::FromCallable([&] { calls.push_back(2); }, "second");
    util->OnAnimationFinished();  // nobody listens: nothing happens
    util->uiAnimationUtilOnAnimationFinished.Subscribe(first);
    util->uiAnimationUtilOnAnimationFinished.Subscribe(second);
    util->OnAnimationStarted();
    util->OnAnimationFinished();
    util->uiAnimationUtilOnAnimationFinished.Unsubscribe(first);
    util->OnAnimationFinished();
    // The first finish calls 1 and 2, the second only 2, as the first subscriber has left by then.
    // OnAnimationStarted adds no entry.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));

    std::string played;
    {
        Fakes::FakeSounds sounds;
        sounds.playSound = [&](const std::string& s) { played = s; };
        // Declared after the fake, so it is destroyed first and the registry never points to a
        // dead object.
        Services::Scoped<Sounds> scoped(sounds);
        util->OnCheerSoundPlay();
    }
    EXPECT_EQ(played, "Cheering");
    util->OnUIClose();
    EXPECT_FALSE(node.IsShown());
    // A copy (a template instance) starts without the original's subscribers.
    UIAnimationUtil copy(*util);
    EXPECT_EQ(copy.uiAnimationUtilOnAnimationFinished.Count(), 0u);
}

namespace {
// The platform takes ownership of the opener, so the addresses are written to a vector that
// belongs to the test and must outlive the installation.
class RecordingOpener : public Engine::UrlOpener {
public:
    std::vector<std::string>* opened;
    explicit RecordingOpener(std::vector<std::string>* o) : opened(o) {}
    bool Open(std::string_view url) override {
        // Stores a copy, because a string_view does not keep its text alive.
        opened->emplace_back(url);
        return true;
    }
};
}  // namespace

TEST(RateUs, OpensTheStorePageOfAPlainIdentifierOnly) {
    std::vector<std::string> opened;
    Engine::Platform::InstallUrlOpener(std::make_unique<RecordingOpener>(&opened));
    ShellTest::LogCatcher log;
    RateUsUtil rate;
    rate.playID = "com.vantorel.wispmarsh";
    rate.RateUs();
    // The "&" would add a second parameter to the store link, so this identifier must be refused,
    // not opened. The empty one below is refused too, which makes two warnings and a single opened
    // link.
    rate.playID = "com.x&referrer=evil";
    rate.RateUs();
    rate.playID = "";
    rate.RateUs();
    EXPECT_EQ(opened, std::vector<std::string>{"market://details?id=com.vantorel.wispmarsh"});
    EXPECT_EQ(log.Count("is not a store identifier"), 2u);
    Engine::Platform::InstallUrlOpener(nullptr);
}

TEST(MainMenuSpiderModelTest, RemovesItselfWhenItsExitAnimationFinishesWhileShown) {
    Engine::Scene scene;
    auto& model = scene.CreateRoot("Spider");
    auto* util = model.AddComponent<UIAnimationUtil>();
    model.AddComponent<MainMenuSpiderModel>();
    std::vector<Engine::Node*> returned;
    {
        Fakes::FakePooling pools;
        pools.destroyPooled = [&](Engine::Node& n) { returned.push_back(&n); };
        Services::Scoped<Pooling> scoped(pools);
        // The model listens only while it is shown, so hiding it must drop the subscription and
        // showing it must bring it back.
        model.SetShown(false);
        util->OnAnimationFinished();  // hidden: not listening
        EXPECT_TRUE(returned.empty());
        model.SetShown(true);
        util->OnAnimationFinished();
    }
    EXPECT_EQ(returned, std::vector<Engine::Node*>{&model});
    // Without a pool the node is destroyed at the end of the frame.
    auto handle = model.GetHandle();
    util->OnAnimationFinished();
    scene.RunFrame(ShellTest::kFrame);
    EXPECT_TRUE(handle.IsDestroyed());
}
