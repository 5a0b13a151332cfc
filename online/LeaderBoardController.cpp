/*
 * Drives the leaderboard screen, which shows sign-in, a loading panel or the world and country
 * rankings. OnShown subscribes the handlers, and the first Update after it picks the panel from
 * the player record and the age of the boards held. Boards that are still fresh are shown by
 * raising LeaderboardsLoaded, the same event that leads to ShowLeaderboards when others raise it.
 * Name and country are edited directly in the record shared through PlayerDataService. Start
 * measures the lists beforehand, and without that no rows are built.
 */
#include "online/LeaderBoardController.h"

#include "engine/animation/Animator.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/core/Utf8.h"
#include "engine/ui/Input.h"
#include "localisation/TranslationService.h"
#include "online/CachedLabel.h"
#include "online/LeaderboardStamps.h"
#include "online/LocationSelectorItemController.h"
#include "online/PlayerServerService.h"
#include "online/SelectorPopupController.h"
#include "player/PlayerDataService.h"
#include "shell/Format.h"
#include "shell/GameEvent.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/UIAnimationUtil.h"
#include "shell/roles/Sounds.h"

namespace Wispmarsh {

namespace {

using Vantorel::Serialization::DateTime;

// A code without a translation is shown as it is, so the label still says something.
std::string CountryName(const std::string& code) {
    if (auto country = TranslationService::GetCountryTranslation(code)) return country->text;
    return code;
}

// These helpers build each delegate in one place, so Subscribe and Unsubscribe pass the same
// method, target and name.
GameEventDelegate PlayerDataLoadedHandler(LeaderBoardController* screen) {
    return GameEventDelegate::Of<&LeaderBoardController::OnPlayerDataLoaded>(screen, "LeaderBoardController");
}
GameEventDelegate LeaderboardsLoadedHandler(LeaderBoardController* screen) {
    return GameEventDelegate::Of<&LeaderBoardController::ShowLeaderboards>(screen, "LeaderBoardController");
}
GameEventDelegate EntryFinishedHandler(LeaderBoardController* screen) {
    return GameEventDelegate::Of<&LeaderBoardController::OnEntryFinished>(screen, "LeaderBoardController");
}
LocationSelectedDelegate LocationHandler(LeaderBoardController* screen) {
    return LocationSelectedDelegate::Of<&LeaderBoardController::OnLocationSelected>(screen,
                                                                                    "LeaderBoardController");
}

}  // namespace

// Returns null when the node is missing, so callers must check. A miss is not cached: each later
// call searches and warns again.
Engine::Node* LeaderBoardController::Element(Engine::Handle<Engine::Node>& cache, const char* name) {
    if (Engine::Node* hit = cache.Get()) return hit;
    Engine::Node* found = Engine::FindNode(GetNode(), name);
    if (!found) {
        Engine::Log::Warning(std::string("The gameobject was not found in hierarchy! ") + name);
        return nullptr;
    }
    cache = found->GetHandle();
    return found;
}

void LeaderBoardController::SetText(Engine::Handle<Engine::Text>& cache, const char* name,
                                    const std::string& text) {
    SetCachedText(GetNode(), cache, name, text);
}

void LeaderBoardController::Awake() {
    uiAnimationUtil = nullptr;
    if (auto* util = GetNode().GetComponent<UIAnimationUtil>())
        uiAnimationUtil = util->GetHandle<UIAnimationUtil>();
    // Both rankings take part whichever is looked at; the panels hold their lists.
    if (Engine::Node* world = Element(_worldsPanel, "WorldsPanel")) world->SetShown(true);
    if (Engine::Node* country = Element(_countryPanel, "CountryPanel")) country->SetShown(true);
}

void LeaderBoardController::Start() {
    std::shared_ptr<Engine::Node> templ = Engine::Content::LoadPrefab(itemTemplate);
    if (!templ) return;
    Engine::Node* world = Element(_worldsPanel, "WorldsPanel");
    Engine::Node* country = Element(_countryPanel, "CountryPanel");
    // Both lists must be measured, or neither shows rows; ShowLeaderboards still writes the
    // positions in that case.
    _measured = world && country && _world.Measure(*world, *templ) && _country.Measure(*country, *templ);
}

void LeaderBoardController::Subscribe(bool on) {
    // Makes repeated calls harmless: showing the screen twice does not register the handlers
    // twice.
    if (on == _subscribed) return;
    _subscribed = on;
    // Resolved on each call, because the animation component may be absent; the other
    // subscriptions work without it.
    UIAnimationUtil* util = uiAnimationUtil.Get();
    if (on) {
        LocationSelectorItemController::OnLocationSelected.Subscribe(LocationHandler(this));
        GameEvent::Subscribe(GameEventType::PlayerDataLoaded, PlayerDataLoadedHandler(this));
        GameEvent::Subscribe(GameEventType::LeaderboardsLoaded, LeaderboardsLoadedHandler(this));
        if (util) util->uiAnimationUtilOnAnimationFinished.Subscribe(EntryFinishedHandler(this));
    } else {
        LocationSelectorItemController::OnLocationSelected.Unsubscribe(LocationHandler(this));
        GameEvent::Unsubscribe(GameEventType::PlayerDataLoaded, PlayerDataLoadedHandler(this));
        GameEvent::Unsubscribe(GameEventType::LeaderboardsLoaded, LeaderboardsLoadedHandler(this));
        if (util) util->uiAnimationUtilOnAnimationFinished.Unsubscribe(EntryFinishedHandler(this));
    }
}

void LeaderBoardController::OnShown() {
    Subscribe(true);
    _uiAnimationFinished = false;
    // The choice of panel is put off to the next Update, and setting this again makes each showing
    // choose afresh.
    _firstUpdate = true;
    SetText(_recordDistance, "RecordDistance", std::to_string(PlayerDataService::Data().RecordDistance));
}

void LeaderBoardController::OnHidden() {
    Subscribe(false);
    // The rows are dropped while hidden; ShowLeaderboards builds them again on the next visit.
    _world.Clear();
    _country.Clear();
}

void LeaderBoardController::Update() {
    if (_firstUpdate) {
        _firstUpdate = false;
        FirstUpdate();
    }
    // The pointer is null while no board is held, so the lists must accept null here.
    _world.Update(GameService::WorldLeaderboard()->leaderboard.get());
    _country.Update(GameService::CountryLeaderboard()->leaderboard.get());

    Engine::Node* signIn = _signIn.Get();
    Engine::InputField* field = _nameInputField.Get();
    // The text is written back only when it is too long, so a name within the limit is left alone
    // while the player types.
    if (signIn && signIn->IsShown() && field && Engine::Utf8Length(field->text) > maxNameLength)
        field->SetText(Engine::Utf8Truncate(field->text, maxNameLength));

    if (_uiAnimationFinished && Engine::Input::GetKey(Engine::Key::Escape)) {
        // Cleared first so that a key held over several frames leaves the screen once.
        _uiAnimationFinished = false;
        OnMainMenuCall();
    }
}

// Shows the given panel and hides the other three. A null panel, as from a failed Element lookup,
// hides all four.
void LeaderBoardController::ShowOnly(Engine::Node* panel) {
    for (Engine::Node* node :
         {Element(_middle, "Middle"), Element(_loading, "Loading"), Element(_signIn, "SignIn"),
          Element(_recordDistancePanel, "RecordDistancePanel")}) {
        if (node) node->SetShown(node == panel);
    }
}

void LeaderBoardController::FirstUpdate() {
    auto& record = PlayerDataService::Data();
    if (record.Name.empty() || record.CountryCode.empty()) {
        if (!_nameInputField) {
            Engine::Node* found = Engine::FindNode(GetNode(), "NameInputField");
            if (auto* field = found ? found->GetComponent<Engine::InputField>() : nullptr)
                _nameInputField = field->GetHandle<Engine::InputField>();
        }
        // The record may already have a name and lack only the country, in which case the name is
        // filled in for the player.
        if (Engine::InputField* field = _nameInputField.Get()) field->SetText(record.Name);
        // A guess, kept in the record (not saved) until the player signs in or chooses.
        if (record.CountryCode.empty()) record.CountryCode = TranslationService::DetermineLocation();
        SetText(_locationText, "LocationText", CountryName(record.CountryCode));
        ShowOnly(Element(_signIn, "SignIn"));
        return;
    }
    // Boards are stale once their stamp plus freshSeconds lies in the past. If freshSeconds were
    // 60, boards stamped 12:00:00 would be kept at 12:00:45 and requested again at 12:01:01.
    if (LeaderboardStamps::LeaderboardsUpdateTime().AddSeconds(freshSeconds) < DateTime::UtcNow()) {
        ShowOnly(Element(_loading, "Loading"));
        // The request goes out at once if any of the three checks holds. Otherwise only a
        // connection is started, and OnPlayerDataLoaded sends the request later.
        if (PlayerServerService::Connected() || PlayerServerService::ConnectionRequest() ||
            PlayerServerService::ConnectionCheck())
            PlayerServerService::SendGetLeaderboards();
        else
            PlayerServerService::Connect("Leaderboard");
        return;
    }
    // Reaches ShowLeaderboards through the subscription made in OnShown, so nothing is displayed
    // if that is missing.
    GameEvent::RaiseByType(GameEventType::LeaderboardsLoaded);
}

void LeaderBoardController::ShowLeaderboards() {
    UpdateUI();
    std::shared_ptr<Engine::Node> templ = Engine::Content::LoadPrefab(itemTemplate);
    // Holds references, so a label handle found inside the loop is cached in the screen's own
    // member and not in a copy.
    struct Side {
        RankingList& list;
        const LeaderboardModel* model;
        Engine::Handle<Engine::Text>& position;
        const char* positionName;
    };
    for (Side side :
         {Side{_world, GameService::WorldLeaderboard(), _worldPosition, "WorldPosition"},
          Side{_country, GameService::CountryLeaderboard(), _countryPosition, "CountryPosition"}}) {
        const auto& board = side.model->leaderboard;
        // A missing board empties its own list and leaves its position label unchanged; the other
        // ranking is still shown.
        if (!board) {
            side.list.Clear();
            continue;
        }
        if (_measured) side.list.Show(*board, templ);
        // Position 12 appears as "12.".
        SetText(side.position, side.positionName, Format("{0}.", {board->Position}));
    }
    SetText(_recordDistance, "RecordDistance", std::to_string(PlayerDataService::Data().RecordDistance));
    // ShowOnly would not do here, because two panels are visible together.
    for (Engine::Node* node :
         {Element(_middle, "Middle"), Element(_recordDistancePanel, "RecordDistancePanel")})
        if (node) node->SetShown(true);
    for (Engine::Node* node : {Element(_loading, "Loading"), Element(_signIn, "SignIn")})
        if (node) node->SetShown(false);
}

// Completes the path on which FirstUpdate could only call Connect. It also runs for any other
// PlayerDataLoaded raised while the screen is subscribed.
void LeaderBoardController::OnPlayerDataLoaded() {
    PlayerServerService::SendGetLeaderboards();
}

// Without a name nothing happens and the sign-in panel stays. The field is read through the handle
// that FirstUpdate fills. Saving also stores the country, which by now is the guess or the
// player's choice in the same record.
void LeaderBoardController::LoadLeaderboardsFirstTime() {
    Engine::InputField* field = _nameInputField.Get();
    if (!field || field->text.empty()) return;
    PlayerDataService::Data().Name = Engine::Utf8Truncate(field->text, maxNameLength);
    PlayerDataService::SavePlayerData();
    PlayerServerService::SendGetLeaderboards();
    if (Engine::Node* signIn = Element(_signIn, "SignIn")) signIn->SetShown(false);
    if (Engine::Node* loading = Element(_loading, "Loading")) loading->SetShown(true);
}

void LeaderBoardController::OpenLocationSelector() {
    SelectorPopupController* popup = SelectorPopupController::Open(GetNode());
    if (!popup) return;
    Engine::Node* list = popup->ListPanel();
    // The items report a choice through their static event, which OnLocationSelected receives, so
    // no link back to this screen is passed to them.
    for (const TranslationObject& country : TranslationService::CountryTranslations())
        LocationSelectorItemController::Create(*list, country);
}

// The item sits in the popup's list, so its key and text are read before the popup closes. The new
// country is kept in memory only; this method does not save it.
void LeaderBoardController::OnLocationSelected(LocationSelectorItemController& item) {
    PlayerDataService::Data().CountryCode = item.Key();
    SetText(_locationText, "LocationText", item.Location().text);
    SelectorPopupController::Close();
    UpdateUI();
}

// Also called from Update on Escape. Both animators are optional, and the main menu is requested
// whether or not they are found.
void LeaderBoardController::OnMainMenuCall() {
    Services::Get<Sounds>().PlaySound("ClickAudio1");
    if (auto* animator = GetNode().GetComponent<Engine::Animator>()) animator->SetInteger("UIAnimation", 1);
    if (Engine::Animator* camera = SceneService::MainMenuCameraAnimator())
        camera->SetInteger("MenuAnimation", 0);
    SceneService::CallMainMenu(false);
}

void LeaderBoardController::UpdateUI() {
    SetText(_countryName, "CountryName", CountryName(PlayerDataService::Data().CountryCode));
}

// The names are plain strings that do not follow a renamed method, so anything that refers to an
// operation by name depends on them staying the same.
void LeaderBoardController::Describe(Engine::TypeBuilder<LeaderBoardController>& t) {
    t.Field("itemTemplate", &LeaderBoardController::itemTemplate)
        .Operation("LoadLeaderboardsFirstTime", &LeaderBoardController::LoadLeaderboardsFirstTime)
        .Operation("OpenLocationSelector", &LeaderBoardController::OpenLocationSelector)
        .Operation("OnMainMenuCall", &LeaderBoardController::OnMainMenuCall);
}

}  // namespace Wispmarsh
