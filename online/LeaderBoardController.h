// LeaderBoardController: the leaderboards screen "Leaderboard_UI" - the world ranking and the
// ranking of the player's country side by side, each a virtualised scrolling list (RankingList),
// with the player's own position in each and the record distance. A player without a name or a
// location signs in first: a name field (at most 15 characters) and a location chooser.
//
// On the first frame after it is shown the screen decides: sign-in (no name or no location),
// the cached rankings (loaded less than 30 s ago and no record save since), or loading - it asks
// the server for the rankings, connecting first when there is no connection (the request then
// follows the record reply, OnPlayerDataLoaded).
//
// Elements, found by name below the screen: "Middle" (the rankings), "Loading", "SignIn" (with
// the InputField "NameInputField" and the text "LocationText"), "WorldsPanel" and "CountryPanel"
// (each with a ScrollRect and the texts "WorldPosition" / "CountryPosition"), "CountryName", and
// "RecordDistancePanel" with the text "RecordDistance". Buttons call LoadLeaderboardsFirstTime,
// OpenLocationSelector and OnMainMenuCall.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/InputField.h"
#include "online/RankingList.h"

namespace Wispmarsh {

class UIAnimationUtil;
class LocationSelectorItemController;

class LeaderBoardController : public Engine::Behaviour<LeaderBoardController> {
public:
    static constexpr int maxNameLength = 15;
    // Rankings younger than this are shown from the models without asking the server.
    static constexpr double freshSeconds = 30;

    Engine::Handle<UIAnimationUtil> uiAnimationUtil;  // the one on the screen node, taken on creation
    std::string itemTemplate = "UI/LeaderboardItem";

    void ShowLeaderboards();
    void OnPlayerDataLoaded();
    void LoadLeaderboardsFirstTime();
    void OpenLocationSelector();
    void OnLocationSelected(LocationSelectorItemController& item);
    void OnMainMenuCall();
    void UpdateUI();
    void OnEntryFinished() { _uiAnimationFinished = true; }

    // For the screen's tests: the lists as they stand.
    const RankingList& WorldList() const { return _world; }
    const RankingList& CountryList() const { return _country; }

    void Awake() override;
    void Start() override;
    void OnShown() override;
    void OnHidden() override;
    void Update() override;
    static void Describe(Engine::TypeBuilder<LeaderBoardController>& t);

private:
    void FirstUpdate();
    void ShowOnly(Engine::Node* panel);
    void SetText(Engine::Handle<Engine::Text>& cache, const char* name, const std::string& text);
    Engine::Node* Element(Engine::Handle<Engine::Node>& cache, const char* name);
    void Subscribe(bool on);

    RankingList _world;
    RankingList _country;
    bool _measured = false;
    bool _firstUpdate = false;
    bool _uiAnimationFinished = false;
    bool _subscribed = false;

    Engine::Handle<Engine::Node> _middle;
    Engine::Handle<Engine::Node> _loading;
    Engine::Handle<Engine::Node> _signIn;
    Engine::Handle<Engine::Node> _worldsPanel;
    Engine::Handle<Engine::Node> _countryPanel;
    Engine::Handle<Engine::Node> _recordDistancePanel;
    Engine::Handle<Engine::InputField> _nameInputField;
    Engine::Handle<Engine::Text> _locationText;
    Engine::Handle<Engine::Text> _worldPosition;
    Engine::Handle<Engine::Text> _countryPosition;
    Engine::Handle<Engine::Text> _countryName;
    Engine::Handle<Engine::Text> _recordDistance;
};

}  // namespace Wispmarsh
