/*
 * Boots the game and switches its screens. Start finds the root nodes and launches a coroutine
 * that brings in the game tree, waits for the ready flag and the delay, then triggers the fade-out
 * that leads to CallGame and EndLoading. The navigation calls are static and work through cached
 * node lookups below the current game root, so SetGame has to run before they can find anything.
 * Game events, pause and resume, and log messages arrive through listeners that Awake adds and
 * OnDestroy removes.
 */
#include "shell/SceneService.h"

#include <algorithm>

#include "engine/app/Application.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "shell/Format.h"
#include "shell/GameEvent.h"
#include "shell/GameService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Ads.h"
#include "shell/roles/MainMenu.h"
#include "shell/roles/PlayerProgress.h"
#include "shell/roles/RunControl.h"
#include "shell/roles/ServerConnection.h"
#include "shell/roles/Translation.h"

namespace Wispmarsh {

using Engine::Animator;
using Engine::Handle;
using Engine::Node;

namespace {

#if defined(__ANDROID__) || defined(WISPMARSH_IOS)
// The platform picks the starting value; SetHandlesBackground can replace it at run time, and
// ResetStatics leaves it as it is.
bool g_handlesBackground = true;
#else
bool g_handlesBackground = false;
#endif

// Cached lookups: a hit is kept (until its node is destroyed), a miss is searched again next time.
struct Caches {
    Handle<Node> scene, ui, mainMenuScene, inGameScene, mainMenuUIParent, inGameUIParent, mainMenuUI,
        upgradeMenuUI, leaderboardUI, settingsUI, unlockedMessageUI, spiderAccessoriesUI, spiderSelectorUI,
        webTutorialUI, inGameUI, inGameMenuUI, endScreenUI, achivementMessage, spawners, tutorialObjects,
        postProcessing;
    Handle<Animator> mainMenuCameraAnimator;
    Handle<Engine::Component> inGameController, mainMenuController, mouseClickTriggering, mower;
};

// One shared set for the static lookups, built on first use. SetGame and ResetStatics assign a
// fresh Caches over it, which drops all the handles at once.
Caches& Cache() {
    static Caches caches;
    return caches;
}

// A live hit wins even if parent is null. The parent argument is itself a lookup in the callers,
// so asking for InGameScene resolves Game, then Scene, then the node. A null parent returns null
// without a search, so one missing ancestor ends the chain there.
Node* Cached(Handle<Node>& cache, Node* parent, std::string_view name) {
    if (Node* hit = cache.Get()) return hit;
    if (!parent) return nullptr;
    Node* found = Engine::FindNode(*parent, name);
    if (found) cache = found->GetHandle();
    return found;
}

Engine::Component* CachedComponent(Handle<Engine::Component>& cache, Node* parent,
                                   const std::string& typeName) {
    if (Engine::Component* hit = cache.Get()) return hit;
    if (!parent) return nullptr;
    Engine::Component* found = FindComponentByTypeName(*parent, typeName);
    if (found) cache = found->GetHandle<Engine::Component>();
    return found;
}

// Walks depth first, a node before its children, so the first entry is the match met earliest in
// tree order. found and owners grow together: a node carrying two matching components appears
// twice in owners.
void CollectByTypeName(Node& n, const std::string& typeName, std::vector<Engine::Component*>& found,
                       std::vector<Node*>& owners) {
    for (const auto& c : n.Components())
        if (c->TypeName() == typeName) {
            found.push_back(c.get());
            owners.push_back(&n);
        }
    for (const auto& child : n.Children()) CollectByTypeName(*child, typeName, found, owners);
}

// Each navigation step either runs or, when its node is missing, ends the operation.
bool Show(Node* n) {
    if (!n) return false;
    n->SetShown(true);
    return true;
}
bool Hide(Node* n) {
    if (!n) return false;
    n->SetShown(false);
    return true;
}

// A null node returns null quietly, because its lookup has already failed; a node that exists but
// has no Animator is worth a warning.
Animator* AnimatorOn(Node* n) {
    if (!n) return nullptr;
    Animator* a = n->GetComponent<Animator>();
    if (!a) Engine::Log::Warning("The component was not found in Hierarchy! Animator (on " + n->Name() + ")");
    return a;
}

// False means the screen or its Animator is missing, which callers treat like a failed Show or
// Hide.
bool SetUIAnimation(Node* screen, int value) {
    Animator* a = AnimatorOn(screen);
    if (!a) return false;
    a->SetInteger("UIAnimation", value);
    return true;
}

// Unlike the screen steps this reports nothing back: without a camera animator the move is skipped
// and the navigation goes on.
void SetMenuAnimation(int value) {
    if (Animator* camera = SceneService::MainMenuCameraAnimator()) camera->SetInteger("MenuAnimation", value);
}

// Logs a navigation call and, once the outermost call is done, the screens it left shown.
class NavigationTrace {
public:
    // Depth counts the traces now open, so nested calls share one closing line. With LoadEndscreen
    // calling CallEndScreen the depth reaches 2; the inner destructor brings it to 1 and stays
    // silent, the outer one reaches 0 and lists the screens. Being a destructor, it also runs when
    // a navigation step returns early.
    NavigationTrace(std::string_view operation, std::string argument = {}) {
        if (!SceneService::traceNavigation) return;
        Engine::Log::Info("Navigation " + std::string(operation) + "(" + argument + ")");
        ++Depth();
    }
    ~NavigationTrace() {
        if (!SceneService::traceNavigation) return;
        if (--Depth() > 0) return;
        std::string shown;
        for (const auto& s : SceneService::ShownScreens()) shown += (shown.empty() ? "" : ", ") + s;
        Engine::Log::Info("Navigation done; screens shown: " + (shown.empty() ? std::string("none") : shown));
    }
    // A copy would lower the depth on destruction without having raised it.
    NavigationTrace(const NavigationTrace&) = delete;
    NavigationTrace& operator=(const NavigationTrace&) = delete;

private:
    static int& Depth() {
        static int depth = 0;
        return depth;
    }
};

std::string ArgText(bool b) {
    return b ? "True" : "False";
}

// The common shape of the menu screens' navigation: the menu scene and its screens come forward.
bool ShowMenuScreen(Node* screen, int uiAnimation) {
    if (!Show(SceneService::MainMenuScene())) return false;
    if (!Hide(SceneService::InGameScene())) return false;
    if (!Show(SceneService::MainMenuUIParent())) return false;
    if (!Hide(SceneService::InGameUIParent())) return false;
    if (!Show(screen)) return false;
    return SetUIAnimation(screen, uiAnimation);
}

}  // namespace

Engine::Component* FindComponentByTypeName(Node& root, const std::string& typeName, bool logMessage) {
    std::vector<Engine::Component*> found;
    std::vector<Node*> owners;
    CollectByTypeName(root, typeName, found, owners);
    // Both no match and several matches are reported. With several, the first in tree order is
    // still returned, so the result does not depend on logMessage.
    if (logMessage && found.size() != 1) Engine::detail::WarnComponents(root, typeName, owners);
    return found.empty() ? nullptr : found.front();
}

// ---- state ----------------------------------------------------------------------------------

void SceneService::SetGame(Node* game) {
    // Cached handles may still point into the previous tree, where a live node would count as a
    // hit, so they are dropped before the root changes. Passing null leaves no game, and lookups
    // then return null.
    Cache() = Caches{};
    _game = game ? game->GetHandle() : Handle<Node>();
}

// Covers the shared start-up state but not _singleton, which Awake and OnDestroy manage. Clearing
// _supportMessages also gives the log hook its full allowance again.
void SceneService::ResetStatics() {
    Cache() = Caches{};
    _game = nullptr;
    _loading = nullptr;
    _ready = false;
    _gamePaused = false;
    _supportMessages = 0;
    traceNavigation = false;
}

bool SceneService::HandlesBackground() {
    return g_handlesBackground;
}
void SceneService::SetHandlesBackground(bool handles) {
    g_handlesBackground = handles;
}

// Made once per service instance and then reused, so both halves of ReviewStep talk to the same
// manager.
ReviewManager& SceneService::GetReviewManager() {
    if (!_reviewManager) _reviewManager = ReviewManager::Create();
    return *_reviewManager;
}

// ---- lookups --------------------------------------------------------------------------------

Node* SceneService::Scene() {
    return Cached(Cache().scene, Game(), "Scene");
}
Node* SceneService::UI() {
    return Cached(Cache().ui, Game(), "UI");
}
// The name "MainMenu" is used twice in the game tree: below Scene for the 3D menu and below UI for
// the screens' parent. The parent passed here is what tells them apart; "InGame" works the same
// way.
Node* SceneService::MainMenuScene() {
    return Cached(Cache().mainMenuScene, Scene(), "MainMenu");
}
Node* SceneService::InGameScene() {
    return Cached(Cache().inGameScene, Scene(), "InGame");
}
Node* SceneService::MainMenuUIParent() {
    return Cached(Cache().mainMenuUIParent, UI(), "MainMenu");
}
Node* SceneService::InGameUIParent() {
    return Cached(Cache().inGameUIParent, UI(), "InGame");
}
Node* SceneService::MainMenuUI() {
    return Cached(Cache().mainMenuUI, UI(), "MainMenu_UI");
}
Node* SceneService::UpgradeMenuUI() {
    return Cached(Cache().upgradeMenuUI, UI(), "UpgradeMenu_UI");
}
Node* SceneService::LeaderboardUI() {
    return Cached(Cache().leaderboardUI, UI(), "Leaderboard_UI");
}
Node* SceneService::SettingsUI() {
    return Cached(Cache().settingsUI, UI(), "Settings_UI");
}
Node* SceneService::UnlockedMessageUI() {
    return Cached(Cache().unlockedMessageUI, UI(), "UnlockedMessage_UI");
}
Node* SceneService::SpiderAccessoriesUI() {
    return Cached(Cache().spiderAccessoriesUI, UI(), "SpiderAccessories_UI");
}
Node* SceneService::SpiderSelectorUI() {
    return Cached(Cache().spiderSelectorUI, UI(), "SpiderSelector_UI");
}
Node* SceneService::WebTutorialUI() {
    return Cached(Cache().webTutorialUI, UI(), "WebTutorial_UI");
}
Node* SceneService::InGameUI() {
    return Cached(Cache().inGameUI, UI(), "InGame_UI");
}
Node* SceneService::InGameMenuUI() {
    return Cached(Cache().inGameMenuUI, UI(), "InGameMenu_UI");
}
Node* SceneService::EndScreenUI() {
    return Cached(Cache().endScreenUI, UI(), "EndScreen_UI");
}
// Searched below the in-game UI parent rather than the whole UI, so that parent has to be found
// first.
Node* SceneService::AchivementMessage() {
    return Cached(Cache().achivementMessage, InGameUIParent(), "AchievementMessage");
}
Node* SceneService::Spawners() {
    return Cached(Cache().spawners, Game(), "Spawners");
}
Node* SceneService::TutorialObjects() {
    return Cached(Cache().tutorialObjects, Scene(), "TutorialObjects");
}
Node* SceneService::PostProcessing() {
    return Cached(Cache().postProcessing, Game(), "PostProcessing");
}

// Takes two steps, the mover node and then its Animator. The handle is stored only when both
// succeed, so a failed lookup is tried again on the next call.
Animator* SceneService::MainMenuCameraAnimator() {
    auto& cache = Cache().mainMenuCameraAnimator;
    if (Animator* hit = cache.Get()) return hit;
    Node* scene = MainMenuScene();
    if (!scene) return nullptr;
    Node* mover = Engine::FindNode(*scene, "MainMenu_Camera_Mover");
    Animator* a = AnimatorOn(mover);
    if (a) cache = a->GetHandle<Animator>();
    return a;
}

Engine::Component* SceneService::InGameController() {
    return CachedComponent(Cache().inGameController, UI(), "InGameController");
}
Engine::Component* SceneService::MouseClickTriggering() {
    return CachedComponent(Cache().mouseClickTriggering, Scene(), "MouseClickTriggering");
}
Engine::Component* SceneService::Mower() {
    return CachedComponent(Cache().mower, Scene(), "Mower");
}

// Looks only at the components on the menu screen itself, not at its children, and a miss adds no
// warning about the component.
Engine::Component* SceneService::MainMenuController() {
    auto& cache = Cache().mainMenuController;
    if (Engine::Component* hit = cache.Get()) return hit;
    Node* menu = MainMenuUI();
    if (!menu) return nullptr;
    for (const auto& c : menu->Components())
        if (c->TypeName() == "MainMenuController") {
            cache = c->GetHandle<Engine::Component>();
            return c.get();
        }
    return nullptr;
}

std::vector<std::string> SceneService::ShownScreens() {
    std::vector<std::string> out;
    if (Node* loading = _loading.Get(); loading && loading->IsShownInHierarchy())
        out.push_back(loading->Name());
    // A hidden game root hides everything below it, so the search is skipped. UI is looked up
    // directly here rather than through UI(), which leaves the cache untouched by a mere report.
    if (Node* game = Game(); game && game->IsShownInHierarchy()) {
        if (Node* ui = Engine::FindNode(*game, "UI", false))
            for (Node* n : Engine::FindAll(*ui, "_UI", false, false)) {
                const std::string& name = n->Name();
                // Keeps names that end in "_UI" with something in front: "Settings_UI" passes,
                // while a bare "_UI" or a name with "_UI" in the middle does not.
                if (name.size() > 3 && name.compare(name.size() - 3, 3, "_UI") == 0 &&
                    n->IsShownInHierarchy())
                    out.push_back(name);
            }
    }
    return out;
}

// ---- navigation -----------------------------------------------------------------------------

void SceneService::CallGame() {
    // The game root is shown first because nodes below it stay invisible while it is hidden. The
    // in-game data is set up before the menu scene appears, and the loading screen is left alone:
    // EndLoading takes it away later.
    NavigationTrace trace("CallGame");
    if (!Show(Game())) return;
    Services::Get<PlayerProgress>().InitDataForInGameScene();
    if (!Show(MainMenuScene())) return;
    if (!Hide(InGameScene())) return;
    if (!SetUIAnimation(MainMenuUI(), 4)) return;
    SetMenuAnimation(10);
}

void SceneService::EndLoading() {
    NavigationTrace trace("EndLoading");
    if (!Hide(Loading())) return;
    // This line is logged whether or not navigation tracing is on. The list is taken after the
    // hide, so it names what the player sees next.
    std::string shown;
    for (const auto& s : ShownScreens()) shown += (shown.empty() ? "" : ", ") + s;
    Engine::Log::Info("Loading finished; screens shown: " + (shown.empty() ? std::string("none") : shown));
}

// Does the steps of ShowMenuScreen itself, with PostProcessing in front: CallInGame hides that
// node, so coming back from a run has to restore it. True enters with value 3, false with 4.
void SceneService::CallMainMenu(bool rightDirection) {
    NavigationTrace trace("CallMainMenu", ArgText(rightDirection));
    if (!Show(PostProcessing())) return;
    if (!Show(MainMenuScene())) return;
    if (!Hide(InGameScene())) return;
    if (!Show(MainMenuUIParent())) return;
    if (!Hide(InGameUIParent())) return;
    if (!Show(MainMenuUI())) return;
    SetUIAnimation(MainMenuUI(), rightDirection ? 3 : 4);
}

void SceneService::CallMainMenuFromAccessories() {
    NavigationTrace trace("CallMainMenuFromAccessories");
    ShowMenuScreen(MainMenuUI(), 6);
}

void SceneService::CallUpgradeMenu(bool rightDirection) {
    NavigationTrace trace("CallUpgradeMenu", ArgText(rightDirection));
    ShowMenuScreen(UpgradeMenuUI(), rightDirection ? 3 : 4);
}

void SceneService::CallLeaderBoard(bool rightDirection) {
    NavigationTrace trace("CallLeaderBoard", ArgText(rightDirection));
    ShowMenuScreen(LeaderboardUI(), rightDirection ? 3 : 4);
}

void SceneService::CallSettings(bool rightDirection) {
    NavigationTrace trace("CallSettings", ArgText(rightDirection));
    ShowMenuScreen(SettingsUI(), rightDirection ? 3 : 4);
}

void SceneService::CallSpiderAccessories() {
    NavigationTrace trace("CallSpiderAccessories");
    ShowMenuScreen(SpiderAccessoriesUI(), 5);
}

void SceneService::CallSpiderSelector() {
    NavigationTrace trace("CallSpiderSelector");
    // If the screen could not be fully brought up, the model is not turned and the visit is not
    // recorded.
    if (!ShowMenuScreen(SpiderSelectorUI(), 5)) return;
    Node* model = Services::Get<MainMenu>().MainMenuSpiderModel();
    // The spin is decoration: a missing model, a model without children or a child without
    // Animator skips it, and the visit is still recorded below.
    if (Node* first = model ? model->Child(0) : nullptr) {
        if (Animator* a = AnimatorOn(first)) a->SetTrigger("SpiderRotateIn");
    }
    // Set and saved on the first visit only, so opening the selector again does not write the
    // player data each time.
    if (!Services::Get<PlayerProgress>().SpiderMenuChecked()) {
        Services::Get<PlayerProgress>().SetSpiderMenuChecked(true);
        Services::Get<PlayerProgress>().SavePlayerData();
    }
}

// Serves both a new run and a return from the pause menu, so it clears the leftovers of either:
// the end screen and the in-game menu. InGameUI comes last, once its parent is shown and the menu
// that covers the run is gone.
void SceneService::CallInGame() {
    NavigationTrace trace("CallInGame");
    if (!Hide(PostProcessing())) return;
    if (!Hide(MainMenuScene())) return;
    if (!Hide(EndScreenUI())) return;
    if (!Show(InGameScene())) return;
    if (!Hide(MainMenuUIParent())) return;
    if (!Show(InGameUIParent())) return;
    if (!Hide(InGameMenuUI())) return;
    Show(InGameUI());
}

void SceneService::CallInGameAndStart() {
    NavigationTrace trace("CallInGameAndStart");
    if (!Show(MainMenuScene())) return;
    if (!Hide(EndScreenUI())) return;
    // Hidden and shown again by CallInGame: a restart from the pause menu runs every in-game
    // component's hide and show steps before the new run starts.
    if (!Hide(InGameScene())) return;
    if (!Hide(MainMenuUIParent())) return;
    if (!Show(InGameUIParent())) return;
    if (!Hide(InGameMenuUI())) return;
    if (!Hide(InGameUI())) return;
    // The steps above are static, but starting the run is a member call, so it needs the instance
    // that Awake recorded.
    if (!_singleton) {
        Engine::Log::Warning("CallInGameAndStart: no SceneService to start the run");
        return;
    }
    // The trace of this call is still open here, so CallInGame inside StartGame counts as nested
    // and the screens are listed once, after the run has been started.
    _singleton->StartGame();
}

// Screens first, then the run: RunControl starts with the in-game scene already switched on.
void SceneService::StartGame() {
    CallInGame();
    Services::Get<RunControl>().StartGame();
}

// The in-game scene stays shown behind the menu; only InGameUI is exchanged for InGameMenuUI. This
// switches screens and does not itself pause the run.
void SceneService::CallInGameMenu() {
    NavigationTrace trace("CallInGameMenu");
    if (!Hide(MainMenuScene())) return;
    if (!Show(InGameScene())) return;
    if (!Hide(MainMenuUIParent())) return;
    if (!Show(InGameUIParent())) return;
    if (!Hide(InGameUI())) return;
    Show(InGameMenuUI());
}

// Comes out of a run into the menu scene, so the main, upgrade and leaderboard screens are hidden
// before the end screen appears among them. The in-game UI goes last, after the end screen is up;
// if a step before it fails, that UI stays shown.
void SceneService::CallEndScreen() {
    NavigationTrace trace("CallEndScreen");
    if (!Show(PostProcessing())) return;
    if (!Show(MainMenuScene())) return;
    if (!Hide(InGameScene())) return;
    if (!Show(MainMenuUIParent())) return;
    if (!Hide(MainMenuUI())) return;
    if (!Hide(UpgradeMenuUI())) return;
    if (!Hide(LeaderboardUI())) return;
    if (!Show(EndScreenUI())) return;
    Hide(InGameUIParent());
}

void SceneService::ShowWebTutorial(int aVariant) {
    NavigationTrace trace("ShowWebTutorial", std::to_string(aVariant));
    Node* popup = WebTutorialUI();
    if (!popup) return;
    // Shows the one message whose number matches and hides the other two before the popup appears.
    // With aVariant 2, Message2 is shown; with 0 or 4 the popup opens with none of the three. A
    // message node that is missing is skipped.
    for (int i = 1; i <= 3; ++i)
        if (Node* message = Engine::FindNode(*popup, "Message" + std::to_string(i)))
            message->SetShown(aVariant == i);
    popup->SetShown(true);
}

void SceneService::LoadGame() {
    StartCoroutine(LoadGameInternal());
}

// ---- game events ----------------------------------------------------------------------------

void SceneService::LoadEndscreen() {
    NavigationTrace trace("LoadEndscreen");
    int banner = 0;
    if (Services::Get<PlayerProgress>().MaximumLevelReached())
        banner = 1;
    else if (Services::Get<Ads>().IsRewardedVideoAdLoaded())
        banner = Services::Get<PlayerProgress>().IsRewardVideoToDisplay() ? 2 : 3;
    // Stored before CallEndScreen so that the model already holds the choice when the screen is
    // shown.
    GameService::GameDataModel()->banner = banner;
    CallEndScreen();
    // Follows CallEndScreen because that call shows the menu scene the camera animator lives in.
    SetMenuAnimation(6);
}

void SceneService::SpiderUnlocked() {
    NavigationTrace trace("SpiderUnlocked");
    Show(UnlockedMessageUI());
}

// Returns to the end screen with banner 0 and the video timer restarted. The camera is not moved
// again, since LoadEndscreen has already sent it there.
void SceneService::RewardedVideoAdDone() {
    NavigationTrace trace("RewardedVideoAdDone");
    Services::Get<PlayerProgress>().ResetRewardVideoTimer();
    GameService::GameDataModel()->banner = 0;
    CallEndScreen();
}

void SceneService::CheckForStoreReview() {
    auto* config = GameService::GameConfigModel();
    // Three conditions must hold together, and both limits are strict: a record of exactly 1500
    // does not ask, 1500.5 does.
    if (!(Engine::Time::GameTime() > 60.0 && Services::Get<PlayerProgress>().RecordDistance() > 1500.0f &&
          config->requestForStoreReview))
        return;
    // Cleared before the coroutine starts, so a second call while the first request is still
    // waiting finds the flag off and returns.
    config->requestForStoreReview = false;  // in memory only: the next launch may ask again
    Engine::Log::Info("CheckForStoreReview");
    StartCoroutine(ReviewStep());
}

Engine::Task SceneService::ReviewStep() {
    // The operations are held by these locals; the waits only look at them (no owning captures in
    // awaited temporaries, which this compiler has been seen to destroy twice).
    std::shared_ptr<ReviewOperation> request = GetReviewManager().RequestReviewFlow();
    if (!request) co_return;
    ReviewOperation* asked = request.get();
    co_await Engine::WaitUntil([asked] { return asked->done.load(); });
    // The error is read only after done is set. An error ends the flow before a ticket is stored.
    if (request->error) co_return;
    // The ticket is kept in a member while the launch is under way and cleared when it ends, or
    // straight away when no launch operation came back.
    _playReviewInfo = request->ticket;
    std::shared_ptr<ReviewOperation> launch = GetReviewManager().LaunchReviewFlow(*_playReviewInfo);
    if (launch) {
        ReviewOperation* launched = launch.get();
        co_await Engine::WaitUntil([launched] { return launched->done.load(); });
    }
    _playReviewInfo.reset();
}

// Pausing acts only if there is a connection to close. When paused offline, _gamePaused is not set
// here, so the matching resume does not connect by itself.
void SceneService::OnApplicationPause(bool pause) {
    if (writeLog) Engine::Log::Info(Format("SceneService OnApplicationPause {0}", {pause}));
    if (!HandlesBackground()) return;
    if (pause) {
        if (!Services::Get<ServerConnection>().Connected()) return;
        // Ready must be set again after the reconnect; a boot still waiting on it in
        // LoadGameInternal keeps waiting until then.
        _ready = false;
        _gamePaused = true;
        Services::Get<ServerConnection>().Disconnect();
    } else if (_gamePaused) {
        Services::Get<ServerConnection>().Connect("SceneService OnApplicationPause");
        // Cleared so that a second resume without a pause in between does not connect again.
        _gamePaused = false;
    }
}

// ---- log hook -------------------------------------------------------------------------------

std::string SceneService::ComposeSupportText(std::string_view message, std::string_view stackTrace) {
    std::string stack;
    for (char c : stackTrace)
        if (c != ' ') stack += c;
    std::string text = message.find("NullReferenceException") != std::string_view::npos
                           ? "Null" + stack
                           : std::string(message) + stack;
    if (text.size() > 100) {
        // The limit counts bytes. If byte 100 continues a character, the cut moves back to where
        // that character starts: a three-byte character at 99 to 101 gives a text of 99 bytes.
        std::size_t cut = 100;
        // Never split a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

// May be called from whichever thread logs, so it touches no nodes and keeps its count in an
// atomic.
void SceneService::LogMessageReceivedThreaded(Engine::LogType type, std::string_view text,
                                              std::string_view stackTrace) {
    if (type != Engine::LogType::Error) return;
    int seen = _supportMessages.load();
    do {
        // Counts 0 to 4 pass, which makes five messages. A failed exchange reloads seen and the
        // limit is tested again, so threads racing for the last place cannot push the count beyond
        // 5.
        if (seen > 4) return;
    } while (!_supportMessages.compare_exchange_weak(seen, seen + 1));
    // Composed for a support report; delivering it is not part of this build.
    std::string support = ComposeSupportText(text, stackTrace);
    (void)support;
}

// ---- lifecycle ------------------------------------------------------------------------------

void SceneService::Awake() {
    _singleton = this;
    _logListener = Engine::Log::AddListener(
        [](const Engine::LogMessage& m) { LogMessageReceivedThreaded(m.type, m.text, m.stackTrace); });
    GameEvent::Subscribe(GameEventType::EndScreen,
                         GameEventDelegate::Of<&SceneService::LoadEndscreen>(this, "SceneService"));
    GameEvent::Subscribe(GameEventType::SpiderUnlocked,
                         GameEventDelegate::Of<&SceneService::SpiderUnlocked>(this, "SceneService"));
    GameEvent::Subscribe(GameEventType::RewardedVideoAdDone,
                         GameEventDelegate::Of<&SceneService::RewardedVideoAdDone>(this, "SceneService"));
    if (auto* app = Engine::Application::Current()) {
        app->SetTargetFrameRate(60);
        app->SetVSyncCount(1);
    }
    // The callback captures this, so the listener must be removed in OnDestroy before the object
    // goes away; its id is kept for that.
    _lifecycleListener = Engine::Platform::Lifecycle().AddListener([this](Engine::AppEvent e) {
        if (e == Engine::AppEvent::Pause) OnApplicationPause(true);
        if (e == Engine::AppEvent::Resume) OnApplicationPause(false);
    });
}

void SceneService::Start() {
    // The first frame: every service of the boot scene has registered by now.
    if (Engine::Scene* scene = GetScene()) {
        auto roots = scene->Roots();
        for (const auto& root : roots) {
            if (root->Name() == "Loading") {
                _loading = root->GetHandle();
                root->SetShown(true);
            } else if (root->Name() == "Game") {
                // Recorded even though it is hidden, so that LoadGameInternal sees a game tree and
                // does not load a second one.
                SetGame(root.get());
                root->SetShown(false);
            }
        }
    }
    // Started before LoadGame, whose coroutine waits for the ready flag.
    Services::Get<PlayerProgress>().Init();
    LoadGame();
}

// Runs the boot across several frames. templ stays empty when the boot scene already had a game
// tree, and then both the load and the cloning are skipped.
Engine::Task SceneService::LoadGameInternal() {
    std::shared_ptr<Node> templ;
    if (!Game()) {
        templ = Engine::Content::LoadPrefab("Scenes/Game");
        if (!templ) {
            Engine::Log::Error("The game tree Scenes/Game could not be loaded; the loading screen stays");
            co_return;
        }
        co_await Engine::NextFrame();  // the load reports done on the next frame
    }
    if (!_ready) co_await Engine::WaitUntil([] { return _ready; });
    if (templ) {
        auto copy = templ->Clone();
        copy->SetName(templ->Name());
        // Hidden before it joins the scene, so the tree is not seen behind the loading screen;
        // CallGame shows it later.
        copy->SetShown(false);
        if (Engine::Scene* scene = GetScene()) scene->AddRoot(copy);
        // The stored handle does not keep the tree alive; its place among the scene's roots does.
        SetGame(copy.get());
    }
    Engine::Log::Info(Format("Player record ready at {0:f2} s; the loading screen stays {1} s more",
                             {Engine::Time::RealTime(), loadingDelay}));
    // Counted from the moment the record is ready, not from the launch: ready at 2.5 s with a
    // delay of 6 gives 8.5 s. A delay of zero or less skips the wait.
    const double deadline = Engine::Time::RealTime() + loadingDelay;
    if (deadline > Engine::Time::RealTime())
        co_await Engine::WaitWhile([deadline] { return deadline > Engine::Time::RealTime(); });

    // A saved choice wins over the device's language. The texts are translated while the game tree
    // is still hidden, so the player does not see them change.
    std::string language = Engine::Platform::Preferences().GetString("language");
    if (language.empty()) language = Engine::Platform::DeviceLanguage();
    Services::Get<Translation>().SetLanguage(language);
    if (Node* game = Game()) Services::Get<Translation>().TranslateObjectAndChildren(*game);

    if (Animator* fade = AnimatorOn(Loading())) {
        Engine::Log::Info(Format("Loading screen fades out at {0:f2} s", {Engine::Time::RealTime()}));
        fade->SetTrigger("FadeOut");
    } else {
        // Without its clip nobody would leave the loading screen.
        CallGame();
        EndLoading();
    }
}

// Undoes Awake. The delegates are built anew from the same methods and the same object, which is
// how they match the subscriptions.
void SceneService::OnDestroy() {
    GameEvent::Unsubscribe(GameEventType::EndScreen,
                           GameEventDelegate::Of<&SceneService::LoadEndscreen>(this, ""));
    GameEvent::Unsubscribe(GameEventType::SpiderUnlocked,
                           GameEventDelegate::Of<&SceneService::SpiderUnlocked>(this, ""));
    GameEvent::Unsubscribe(GameEventType::RewardedVideoAdDone,
                           GameEventDelegate::Of<&SceneService::RewardedVideoAdDone>(this, ""));
    Engine::Log::RemoveListener(_logListener);
    Engine::Platform::Lifecycle().RemoveListener(_lifecycleListener);
    // Another instance may have taken over in its own Awake; its registration must survive this
    // one's end.
    if (_singleton == this) _singleton = nullptr;
}

void SceneService::Describe(Engine::TypeBuilder<SceneService>& t) {
    t.Field("loadingDelay", &SceneService::loadingDelay).Field("writeLog", &SceneService::writeLog);
}

// ---- clip entry points ----------------------------------------------------------------------

void MainCameraAnimationUtil::OnFinishIntro() {
    Services::Get<MainMenu>().FinishIntro();
}

// Uses the Animator on its own node, so it needs no lookup through the game tree. Zero puts the
// camera back to its plain menu state.
void MainCameraAnimationUtil::OnStopMenuAnimation() {
    if (Animator* a = AnimatorOn(&GetNode())) a->SetInteger("MenuAnimation", 0);
}

}  // namespace Wispmarsh
