/*
 * Shows the available accessories as pages of a grid, moves between pages by swipe and puts on the
 * accessory the player picks. Each show subscribes to the input and selection events, applies the
 * worn accessory and rebuilds the grid; hiding undoes the subscriptions and clears the grid. A tap
 * on the list allows a swipe, DoSwipe chooses the page and sets a target, and Update lets Glide
 * approach it frame by frame. Pages are counted backwards: activeBlock equals blockCount on the
 * first page of items and 0 on the last, and RestingX, the arrows and the swipe all rely on that.
 */
#include "screens/SpiderAccessoriesController.h"

#include <algorithm>
#include <cmath>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Input.h"
#include "engine/ui/Raycast.h"
#include "engine/ui/RectTransform.h"
#include "gameplay/TouchControlUtil.h"
#include "player/PlayerDataService.h"
#include "screens/AccessoriesService.h"
#include "screens/ScreenActions.h"
#include "screens/ScreenLookup.h"
#include "screens/SpiderAccessoryController.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"
#include "shell/UIAnimationUtil.h"
#include "shell/roles/Translation.h"

namespace Wispmarsh {

namespace {

using Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;

// This and the next four helpers rebuild the same delegate for Subscribe and Unsubscribe, so each
// pair must keep the same method, object and label.
GameEventDelegate EntryFinished(SpiderAccessoriesController* s) {
    return GameEventDelegate::Of<&SpiderAccessoriesController::OnEntryFinished>(
        s, "SpiderAccessoriesController");
}
GameEventDelegate SwipeLeft(SpiderAccessoriesController* s) {
    return GameEventDelegate::Of<&SpiderAccessoriesController::OnSwipeLeft>(s, "SpiderAccessoriesController");
}
GameEventDelegate SwipeRight(SpiderAccessoriesController* s) {
    return GameEventDelegate::Of<&SpiderAccessoriesController::OnSwipeRight>(s,
                                                                             "SpiderAccessoriesController");
}
TapDelegate Tap(SpiderAccessoriesController* s) {
    return TapDelegate::Of<&SpiderAccessoriesController::OnTap>(s, "SpiderAccessoriesController");
}
AccessorySelectedDelegate Selected(SpiderAccessoriesController* s) {
    return AccessorySelectedDelegate::Of<&SpiderAccessoriesController::OnSpiderAccessorySelected>(
        s, "SpiderAccessoriesController");
}

// An index outside the record counts as NotAvailable, so a table longer than the saved statuses is
// no problem: with five statuses, index 5 gives NotAvailable.
AccessoryStatus StatusOf(int index) {
    const auto& statuses = PlayerDataService::Data().Accessories;
    return index >= 0 && static_cast<std::size_t>(index) < statuses.size()
               ? statuses[static_cast<std::size_t>(index)]
               : AccessoryStatus::NotAvailable;
}

// Gives nullptr both when the path leads nowhere and when the node there has no image.
Engine::Image* ImageAt(Engine::Node& item, std::string_view path) {
    Engine::Node* node = item.FindPath(path);
    return node ? node->GetComponent<Engine::Image>() : nullptr;
}

}  // namespace

// ---- lifecycle ------------------------------------------------------------------------------

void SpiderAccessoriesController::Awake() {
    // Its own node's, even in a copy of a screen that was already awake.
    uiAnimationUtil = nullptr;
    if (auto* util = GetNode().GetComponent<UIAnimationUtil>())
        uiAnimationUtil = util->GetHandle<UIAnimationUtil>();
    // A handle already set, for instance from the scene, is kept; only an empty one is filled from
    // the screen's own node.
    if (!touchControlUtil.Get())
        if (auto* touch = GetNode().GetComponent<TouchControlUtil>())
            touchControlUtil = touch->GetHandle<TouchControlUtil>();
    if (!noItemMessage.Get())
        if (Engine::Node* message = Engine::FindNode(GetNode(), "NoItemMessage"))
            noItemMessage = message->GetHandle();
}

void SpiderAccessoriesController::OnShown() {
    if (!_subscribed) {
        if (UIAnimationUtil* util = uiAnimationUtil.Get())
            util->uiAnimationUtilOnAnimationFinished.Subscribe(EntryFinished(this));
        if (TouchControlUtil* touch = touchControlUtil.Get()) {
            touch->touchControlUtilSwipeLeftAction.Subscribe(SwipeLeft(this));
            touch->touchControlUtilSwipeRightAction.Subscribe(SwipeRight(this));
            touch->touchControlUtilTapAction.Subscribe(Tap(this));
        }
        // OnSelected belongs to the item class and not to one item, so a single subscription
        // covers the whole grid, and it must be removed on hide or this screen would go on
        // reacting while hidden.
        SpiderAccessoryController::OnSelected.Subscribe(Selected(this));
        _subscribed = true;
    }
    uiAnimationFinished = false;
    SetActiveAccessorieItem(PlayerDataService::Data().SelectedAccessory);
    BuildGrid();
}

void SpiderAccessoriesController::OnHidden() {
    if (_subscribed) {
        if (UIAnimationUtil* util = uiAnimationUtil.Get())
            util->uiAnimationUtilOnAnimationFinished.Unsubscribe(EntryFinished(this));
        if (TouchControlUtil* touch = touchControlUtil.Get()) {
            touch->touchControlUtilSwipeLeftAction.Unsubscribe(SwipeLeft(this));
            touch->touchControlUtilSwipeRightAction.Unsubscribe(SwipeRight(this));
            touch->touchControlUtilTapAction.Unsubscribe(Tap(this));
        }
        SpiderAccessoryController::OnSelected.Unsubscribe(Selected(this));
        _subscribed = false;
    }
    ClearGrid();
}

void SpiderAccessoriesController::Update() {
    // Runs before the back-key check returns, so the list can glide while the entry animation is
    // still playing.
    if (scrollNow) Glide(static_cast<float>(Engine::Time::DeltaTime()));
    if (!uiAnimationFinished || !Engine::Input::GetKey(Engine::Key::Escape)) return;
    uiAnimationFinished = false;
    OnMainMenuClick();
}

// ---- the grid -------------------------------------------------------------------------------

std::vector<int> SpiderAccessoriesController::ListedAccessories() {
    // One pass per status puts new accessories before checked ones, each group in table order. If
    // entries 1 to 4 are Checked, New, NotAvailable and New, the result is 0, 2, 4, 1.
    const int count = static_cast<int>(AccessoriesService::Table().size());
    std::vector<int> listed;
    for (AccessoryStatus wanted : {AccessoryStatus::New, AccessoryStatus::Checked})
        for (int i = 1; i < count; ++i)
            if (StatusOf(i) == wanted) listed.push_back(i);
    // Entry 0 is added only when there is something else to list, so an empty result means that
    // nothing is available and BuildGrid shows the message.
    if (!listed.empty()) listed.insert(listed.begin(), 0);
    return listed;
}

Engine::RectTransform* SpiderAccessoriesController::ListTransform() const {
    Engine::Node* list = itemList.Get();
    return list ? list->GetComponent<Engine::RectTransform>() : nullptr;
}

// Falls back to a size of 100 by 100 and a scale of 1 when the template can't be loaded; a
// template without a RectTransform still supplies its scale.
void SpiderAccessoriesController::TemplateMetrics(glm::vec2& size, glm::vec2& scale) const {
    size = glm::vec2(100.0f);
    scale = glm::vec2(1.0f);
    std::shared_ptr<Engine::Node> templ = Engine::Content::LoadPrefab(itemTemplate);
    if (!templ) return;
    if (auto* rect = templ->GetComponent<Engine::RectTransform>()) size = rect->sizeDelta;
    scale = glm::vec2(templ->LocalScale());
}

// Padding plus scaled item width, once per column. With padding 10, item width 100, scale 0.5 and
// three columns, a page is (10 + 50) * 3 = 180 wide.
float SpiderAccessoriesController::PageWidth() const {
    glm::vec2 size, scale;
    TemplateMetrics(size, scale);
    return (accessoriesPadding.x + size.x * scale.x) * kColumns;
}

// The list's x when the given block is at rest. With padding 10, blockPadding 20 and page width
// 180, block 0 rests at 190 and block 1 at 390. A larger x moves the list right, so higher blocks
// show earlier items.
float SpiderAccessoriesController::RestingX(int block) const {
    return accessoriesPadding.x + blockPadding * static_cast<float>(block) +
           PageWidth() * static_cast<float>(block + 1);
}

void SpiderAccessoriesController::BuildGrid() {
    ClearGrid();
    const std::vector<int> listed = ListedAccessories();
    SetShown(noItemMessage.Get(), listed.empty());

    std::shared_ptr<Engine::Node> templ = Engine::Content::LoadPrefab(itemTemplate);
    Engine::Node* list = itemList.Get();
    if (!list) Engine::Log::Warning("SpiderAccessoriesController: no item list");
    glm::vec2 size, scale;
    TemplateMetrics(size, scale);
    const float px = accessoriesPadding.x, py = accessoriesPadding.y, B = blockPadding;
    const float P = PageWidth();
    const int worn = PlayerDataService::Data().SelectedAccessory;
    const auto table = AccessoriesService::Table();

    // During the loop blockCount is the number of full pages so far, c the column, j the item's
    // place on its page and r the height used by the rows above.
    blockCount = 0;
    int c = 0, j = 0;
    float r = 0.0f;
    for (int index : listed) {
        if (!templ || !list) break;
        std::shared_ptr<Engine::Node> item = templ->Clone();
        item->SetName(std::to_string(index));
        list->AddChild(item);
        // Made after the game tree was translated.
        Services::Get<Translation>().TranslateObjectAndChildren(*item);
        if (auto* rect = item->GetComponent<Engine::RectTransform>()) {
            // Anchored to the list's top left corner, so x grows to the right and rows go down
            // through negative y.
            rect->anchorMin = rect->anchorMax = glm::vec2(0.0f, 1.0f);
            // Page offset, then half an item, then whole columns. With blockPadding 20, page width
            // 180, padding 10, item width 100 and scale 0.5, the second column of the second page
            // lies at 200 + 35 + 60 = 295.
            rect->anchoredPosition = {
                B * static_cast<float>(blockCount) + P * static_cast<float>(blockCount) +
                    (px + size.x * 0.5f * scale.x) + (px + size.x * scale.x) * static_cast<float>(c),
                -(size.y * 0.5f * scale.y) - (r + py)};
        }
        if (c == kColumns - 1) {
            c = 0;
            r += size.y + py;
        } else {
            ++c;
        }
        // A full page starts again at the top, but c is not reset here, so kItemsPerPage has to be
        // a multiple of kColumns.
        if (j == kItemsPerPage - 1) {
            ++blockCount;
            j = 0;
            r = 0.0f;
        } else {
            ++j;
        }
        // OnSpiderAccessorySelected later reads this index to know which accessory was picked.
        if (auto* controller = item->GetComponent<SpiderAccessoryController>()) controller->Index = index;
        const AccessorieMasterData* entry =
            static_cast<std::size_t>(index) < table.size() ? table[static_cast<std::size_t>(index)] : nullptr;
        if (Engine::Image* picture = ImageAt(*item, "ImageContainer/PropImage")) {
            picture->sprite = entry ? entry->picture : std::string();
            // Without a picture the image would be a plain block.
            picture->GetNode().SetShown(!picture->sprite.empty());
        }
        SetShown(item->FindChild("New"), StatusOf(index) == AccessoryStatus::New);
        SetShown(item->FindChild("Active"), index == worn);
    }
    // No empty last page.
    if (listed.size() % kItemsPerPage == 0) --blockCount;

    // Afterwards blockCount is the index of the last block: with six items per page, six items
    // give 0 and seven give 1, while an empty list gives -1. The width equals
    // RestingX(blockCount), so the list starts at rest on its first page.
    itemListPanelWidth = px + B * static_cast<float>(blockCount) + P * static_cast<float>(blockCount + 1);
    if (Engine::RectTransform* rect = ListTransform()) {
        rect->sizeDelta.x = itemListPanelWidth;
        rect->anchoredPosition.x = itemListPanelWidth;
        // Target and last position are set to the starting point, so no glide or visibility check
        // works from values of the previous grid.
        aPositionToScroll = rect->anchoredPosition;
        itemListLastAnchoredPosition = rect->anchoredPosition.x;
    }
    scrollNow = false;
    activeBlock = blockCount;
    UpdateArrows();
}

void SpiderAccessoriesController::ClearGrid() {
    Engine::Node* list = itemList.Get();
    if (!list) return;
    Engine::Scene* scene = list->GetScene();
    // Walks a copy of the child list, so destroying a node can't disturb the iteration. Children
    // already marked are skipped.
    for (const auto& child : std::vector<std::shared_ptr<Engine::Node>>(list->Children())) {
        if (!child->IsDestroyPending() && scene) scene->Destroy(*child);
    }
}

// Leaves out items marked for destruction, since after a rebuild the old ones may still hang
// beside the new ones.
std::vector<SpiderAccessoryController*> SpiderAccessoriesController::Items() const {
    std::vector<SpiderAccessoryController*> items;
    if (Engine::Node* list = itemList.Get())
        for (const auto& child : list->Children())
            if (!child->IsDestroyPending())
                if (auto* item = child->GetComponent<SpiderAccessoryController>()) items.push_back(item);
    return items;
}

// ---- paging ---------------------------------------------------------------------------------

void SpiderAccessoriesController::UpdateArrows() {
    Engine::Image* next = nextArrowImage.Get();
    Engine::Image* previous = previousArrowImage.Get();
    auto paint = [](Engine::Image* image, bool lit) {
        if (image) image->color = lit ? kArrowLit : kArrowDim;
    };
    // Covers a single page and the -1 of an empty list: there is nowhere to go, so both arrows are
    // dim.
    if (blockCount <= 0) {
        paint(previous, false);
        // The first page of items is activeBlock == blockCount, where only next is lit; at
        // activeBlock 0 only previous is lit.
        paint(next, false);
    } else if (activeBlock == blockCount) {
        paint(previous, false);
        paint(next, true);
    } else {
        paint(previous, true);
        paint(next, activeBlock != 0);
    }
}

void SpiderAccessoriesController::DoSwipe(int direction) {
    if (!checkForSwipe) return;
    Engine::RectTransform* rect = ListTransform();
    if (!rect) return;
    const float x = rect->anchoredPosition.x;
    // The page changes only if the list has been moved far enough in the swipe's direction. With
    // page width 180 and swipeSensititity 0.25, it must be more than 45 past its resting place;
    // otherwise the target is the current page and the list glides back.
    if ((x - RestingX(activeBlock)) * static_cast<float>(direction) > PageWidth() * swipeSensititity)
        activeBlock += direction;
    // Past either end the list glides back to the page it came from.
    activeBlock = std::clamp(activeBlock, 0, std::max(blockCount, 0));
    // The lower limit on blockCount above matters for an empty list, since std::clamp needs its
    // upper bound not to be below its lower one. The current y is kept, so the glide is purely
    // horizontal.
    aPositionToScroll = {RestingX(activeBlock), rect->anchoredPosition.y};
    scrollNow = true;
    UpdateArrows();
}

void SpiderAccessoriesController::Glide(float deltaTime) {
    Engine::RectTransform* rect = ListTransform();
    if (!rect) {
        scrollNow = false;
        return;
    }
    const glm::vec2 towards = aPositionToScroll - rect->anchoredPosition;
    // Each step covers only a fraction of the rest and might never quite arrive, so the last 0.3
    // units are jumped and the glide ends.
    if (glm::length(towards) < 0.3f) {
        rect->anchoredPosition = aPositionToScroll;
        scrollNow = false;
        OnChangeItemlistScrollView();
        return;
    }
    // With scrollRate 10 and a frame of 0.02 seconds, a fifth of the way is covered: 100 units
    // left become 80. The upper limit of 1 keeps a long frame from overshooting the target.
    rect->anchoredPosition += towards * std::clamp(scrollRate * deltaTime, 0.0f, 1.0f);
    OnChangeItemlistScrollView();
}

void SpiderAccessoriesController::OnTap(const PositionList& taps) {
    if (taps.empty()) return;
    // Only the first touch is tested. One that lands on the list allows DoSwipe to act and stops a
    // running glide, so the list no longer pulls towards its old target.
    for (Engine::Node* hit : Engine::UIRaycastAll(taps.front())) {
        if (hit->Name() != "AccessoriesList") continue;
        checkForSwipe = true;
        scrollNow = false;
        return;
    }
}

void SpiderAccessoriesController::OnChangeItemlistScrollView() {
    Engine::Node* list = itemList.Get();
    Engine::RectTransform* rect = ListTransform();
    if (!list || !rect) return;
    glm::vec2 size, scale;
    TemplateMetrics(size, scale);
    const float x = rect->anchoredPosition.x;
    // Does nothing until the list has moved more than one item width since the last pass. The
    // stored position changes only after a full pass, so small movements add up.
    if (std::abs(x - itemListLastAnchoredPosition) <= size.x) return;
    const float listScale = list->LocalScale().x != 0.0f ? list->LocalScale().x : 1.0f;
    // The left edge of the visible part in the list's own units: 0 on the first page, where x
    // equals the list width. A list scale of 0 is replaced by 1 above to avoid dividing by zero.
    const float a = (rect->sizeDelta.x - x) / listScale;
    const float step = size.x + accessoriesPadding.x;
    for (SpiderAccessoryController* item : Items()) {
        auto* itemRect = item->GetNode().GetComponent<Engine::RectTransform>();
        if (!itemRect) continue;
        const float ix = itemRect->anchoredPosition.x;
        // Keeps one step to the left and six to the right. With item width 100 and padding 10, an
        // edge at 0 shows items whose x lies between -110 and 660 and hides the others.
        item->GetNode().SetShown(ix > a - step && ix < a + 6.0f * step);
    }
    itemListLastAnchoredPosition = x;
}

// ---- wearing --------------------------------------------------------------------------------

void SpiderAccessoriesController::SetActiveAccessorieItem(int index) {
    // Fills the panel that describes the worn accessory and then puts it on. An index without an
    // entry clears the name and hides the picture, and a missing panel doesn't stop the accessory
    // from being applied. The record isn't changed here.
    Engine::Node* panel = CachedNode(_activeItem, &GetNode(), "ActiveItem");
    const AccessorieMasterData* entry = AccessoriesService::Entry(index);
    if (panel) {
        if (Engine::Node* name = Engine::FindNode(*panel, "PropName"))
            if (auto* text = name->GetComponent<Engine::Text>())
                text->SetText(entry ? Services::Get<Translation>().TranslateAccessory(entry->GetNode().Name())
                                    : std::string());
        if (Engine::Node* info = Engine::FindNode(*panel, "TD_PropInfo"))
            if (auto* text = info->GetComponent<Engine::Text>())
                AccessoriesService::SetAccessoryBonusTextDataToNode(*text, index);
        if (Engine::Node* picture = Engine::FindNode(*panel, "PropImage"))
            if (auto* image = picture->GetComponent<Engine::Image>()) {
                image->sprite = entry ? entry->picture : std::string();
                picture->SetShown(!image->sprite.empty());
            }
    }
    AccessoriesService::SetAccessoryItem(index);
}

void SpiderAccessoriesController::OnSpiderAccessorySelected(SpiderAccessoryController& item) {
    PlayClick();
    // Every mark is removed before one is set, so at most one item shows as active without having
    // to know the previous choice.
    for (SpiderAccessoryController* other : Items()) SetShown(other->GetNode().FindChild("Active"), false);
    SetShown(item.GetNode().FindChild("Active"), true);
    const int index = item.Index;
    SetActiveAccessorieItem(index);
    auto& record = PlayerDataService::Data();
    // The cast keeps eight bits, so accessory indices have to stay below 256.
    record.SelectedAccessory = static_cast<std::uint8_t>(index);
    if (StatusOf(index) == AccessoryStatus::New) {
        // StatusOf gives New only for an index inside the record, so this write is within bounds.
        // Once Checked, the accessory moves behind the new ones at the next rebuild, not in the
        // grid on show.
        record.Accessories[static_cast<std::size_t>(index)] = AccessoryStatus::Checked;
        SetShown(item.GetNode().FindChild("New"), false);
    }
    // One save after both changes, so the choice and the new status are written together.
    PlayerDataService::SavePlayerData();
}

// Also called from Update for the back key, which therefore clicks and animates just like the
// button.
void SpiderAccessoriesController::OnMainMenuClick() {
    PlayClick();
    SetUIAnimation(GetNode(), 6);
    SetCameraAnimation(0);
    SceneService::CallMainMenuFromAccessories();
}

void SpiderAccessoriesController::Describe(Engine::TypeBuilder<SpiderAccessoriesController>& t) {
    // OnChangeItemlistScrollView is offered as an operation too, so content can have visibility
    // updated when the list is moved by something other than Glide.
    t.Field("touchControlUtil", &SpiderAccessoriesController::touchControlUtil)
        .Field("itemList", &SpiderAccessoriesController::itemList)
        .Field("itemTemplate", &SpiderAccessoriesController::itemTemplate)
        .Field("accessoriesPadding", &SpiderAccessoriesController::accessoriesPadding)
        .Field("blockPadding", &SpiderAccessoriesController::blockPadding)
        .Field("swipeSensititity", &SpiderAccessoriesController::swipeSensititity)
        .Field("scrollRate", &SpiderAccessoriesController::scrollRate)
        .Field("nextArrowImage", &SpiderAccessoriesController::nextArrowImage)
        .Field("previousArrowImage", &SpiderAccessoriesController::previousArrowImage)
        .Field("noItemMessage", &SpiderAccessoriesController::noItemMessage)
        .Operation("OnMainMenuClick", &SpiderAccessoriesController::OnMainMenuClick)
        .Operation("OnChangeItemlistScrollView", &SpiderAccessoriesController::OnChangeItemlistScrollView);
}

}  // namespace Wispmarsh
