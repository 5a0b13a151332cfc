// SpiderAccessoriesController: the accessories screen "SpiderAccessories_UI". The panel
// "ActiveItem" describes the worn accessory; below it every available accessory sits in a grid of
// pages (4 columns by 3 rows, side by side in the scroll view's content node itemList) that the
// player swipes through; pressing an item wears it and saves the record.
//
// Grid: New accessories first, then the seen ones, each group in table order, with "no accessory"
// in front whenever there is any; "NoItemMessage" shows instead when there is none. The content
// node's x position is where it rests: R(b) = px + B*b + P*(b+1) for page b, P = 4*(px + w*sx)
// the page width, so the last page index (blockCount) rests with the first page in view and
// activeBlock counts down as the player swipes left. A swipe changes the page only when the list
// was dragged more than swipeSensititity of a page past its resting place, and only after the
// first tap on "AccessoriesList"; the list then glides to its new resting place.
//
// Content: the screen node carries this component, a TouchControlUtil and UIAnimationUtil; the
// item template holds "ImageContainer"/"PropImage", "New" and "Active" and a button bound to its
// SpiderAccessoryController's OnPressed; the scroll view reports moves with
//   "onValueChanged": {"target": "/", "operation": "OnChangeItemlistScrollView"}
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphics.h"
#include "gameplay/GestureNotice.h"

namespace Engine {
class RectTransform;
}

namespace Wispmarsh {

class UIAnimationUtil;
class TouchControlUtil;
class SpiderAccessoryController;

class SpiderAccessoriesController : public Engine::Behaviour<SpiderAccessoriesController> {
public:
    static constexpr int kColumns = 4;
    static constexpr int kItemsPerPage = 12;
    static constexpr glm::vec4 kArrowDim{1.0f, 1.0f, 1.0f, 29.0f / 255.0f};
    static constexpr glm::vec4 kArrowLit{1.0f, 238.0f / 255.0f, 95.0f / 255.0f, 1.0f};

    Engine::Handle<UIAnimationUtil> uiAnimationUtil;  // the one on the screen node, taken on creation
    bool uiAnimationFinished = false;
    Engine::Handle<TouchControlUtil> touchControlUtil;  // the screen's own when the content names none
    Engine::Handle<Engine::Node> itemList;              // the scroll view's content node
    std::string itemTemplate = "UI/AccessoryItem";      // prefab of one grid item
    glm::vec2 accessoriesPadding{24.0f, 24.0f};
    float blockPadding = 80.0f;
    int blockCount = -1;
    int activeBlock = 0;
    float itemListPanelWidth = 0.0f;
    bool checkForSwipe = false;
    float swipeSensititity = 0.3f;
    glm::vec2 aPositionToScroll{0.0f};
    bool scrollNow = false;
    float scrollRate = 8.0f;
    Engine::Handle<Engine::Image> nextArrowImage;
    Engine::Handle<Engine::Image> previousArrowImage;
    Engine::Handle<Engine::Node> noItemMessage;  // "NoItemMessage", found when created
    float itemListLastAnchoredPosition = 0.0f;

    void OnMainMenuClick();
    // The scroll view moved: shows the items near the visible page, hides the others.
    void OnChangeItemlistScrollView();
    void OnSpiderAccessorySelected(SpiderAccessoryController& item);
    // +1: a swipe to the right (back towards the first page), -1: to the left.
    void DoSwipe(int direction);
    void OnSwipeLeft() { DoSwipe(-1); }
    void OnSwipeRight() { DoSwipe(+1); }
    void OnTap(const PositionList& taps);
    void SetActiveAccessorieItem(int index);
    void OnEntryFinished() { uiAnimationFinished = true; }

    // The grid's items in list order (tests and the visibility pass).
    std::vector<SpiderAccessoryController*> Items() const;
    // Resting x of the content node for page b.
    float RestingX(int block) const;
    float PageWidth() const;

    void Awake() override;
    void OnShown() override;
    void OnHidden() override;
    void Update() override;

    static void Describe(Engine::TypeBuilder<SpiderAccessoriesController>& t);

private:
    // The indices shown in the grid, in order.
    static std::vector<int> ListedAccessories();
    void BuildGrid();
    void ClearGrid();
    void UpdateArrows();
    void Glide(float deltaTime);
    Engine::RectTransform* ListTransform() const;
    // Width, height and local scale of one item, read from the template.
    void TemplateMetrics(glm::vec2& size, glm::vec2& scale) const;

    Engine::Handle<Engine::Node> _activeItem;
    bool _subscribed = false;
};

}  // namespace Wispmarsh
