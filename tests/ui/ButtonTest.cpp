// Buttons bound in content to named operations, pressed through the pointer routing.
#include <gmock/gmock.h>

#include "UiTestSupport.h"
#include "engine/content/Content.h"
#include "engine/core/ContentError.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"

using namespace UiTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Tests UI bindings from content to call: a JSON tree names a target node and an operation,
// BuildNode turns it into widgets, and pointer input or a value change runs the binding. Receiver
// is the far end; it writes each call with its argument as text, and the tests compare that list.
// ButtonTest builds the shared tree anew for each test, while the tests on malformed and complete
// content bring their own JSON. Clicks are sent at fixed points, so the positions in the tree and
// the coordinates in the tests have to match.
struct Receiver : Engine::Behaviour<Receiver> {
    std::vector<std::string> calls;
    void Hit() { calls.push_back("Hit"); }
    void SetCount(int n) { calls.push_back("SetCount " + std::to_string(n)); }
    void SetName(std::string s) { calls.push_back("SetName " + s); }
    void SetFlag(bool b) { calls.push_back(std::string("SetFlag ") + (b ? "true" : "false")); }
    // to_string gives six decimals, so four characters turn 2.5 into 2.50; this holds for values
    // from 0 up to, but not including, 10.
    void SetLevel(float f) { calls.push_back("SetLevel " + std::to_string(f).substr(0, 4)); }
    // These strings are the names that bindings in the content refer to; a name that is not listed
    // cannot be called from there.
    static void Describe(Engine::TypeBuilder<Receiver>& t) {
        t.Operation("Hit", &Receiver::Hit)
            .Operation("SetCount", &Receiver::SetCount)
            .Operation("SetName", &Receiver::SetName)
            .Operation("SetFlag", &Receiver::SetFlag)
            .Operation("SetLevel", &Receiver::SetLevel);
    }
};

// A full-screen panel with a receiver and three buttons side by side (200x100 each, at y 0).
const char* kTree = R"({
  "name": "Screen",
  "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
  "children": [
    {"name": "Target", "components": [{"type": "Receiver"}]},
    {"name": "Play",
     "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [200, 100]},
       {"type": "Image", "sprite": "UI/Button", "color": [1, 1, 1, 0.5]},
       {"type": "Button", "onClick": {"target": "Target", "operation": "SetLevel", "argument": 2.5}}],
     "children": [
       {"name": "Label",
        "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
          {"type": "Text", "text": "Play", "fontSize": 40, "alignment": "MiddleCenter"}]}]},
    {"name": "Multi",
     "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
        "anchoredPosition": [200, 0], "sizeDelta": [200, 100]},
       {"type": "Image"},
       {"type": "Receiver"},
       {"type": "Button", "onClick": [
         {"target": "Target", "operation": "Hit"},
         {"target": "Target", "component": "Receiver", "operation": "SetName", "argument": "menu"},
         {"target": {"node": "Target"}, "operation": "SetFlag", "argument": false},
         {"target": "Target", "operation": "SetCount", "argument": 3},
         {"operation": "Hit"}]}]},
    {"name": "Broken",
     "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
        "anchoredPosition": [400, 0], "sizeDelta": [200, 100]},
       {"type": "Image"},
       {"type": "Button", "onClick": {"target": "Target", "operation": "NoSuchThing"}}]},
    {"name": "Level",
     "components": [
       {"type": "RectTransform"},
       {"type": "Slider", "value": 0.5, "onValueChanged": {"target": "Target", "operation": "SetLevel"}}]}
  ]
})";

}  // namespace

class ButtonTest : public UiFixture {
protected:
    void SetUp() override {
        // The base class sets up first because the tree is added to its canvas. Receiver has to be
        // registered before BuildNode, which looks the component type up by its name.
        UiFixture::SetUp();
        Engine::TypeRegistry::RegisterComponent<Receiver>("Receiver");
        tree = &canvas->AddChild(Engine::Content::BuildNode(Engine::Json::parse(kTree), "test tree"));
    }
    // Returns the live list, so clear() on it starts a fresh count. There is no null check: the
    // path has to exist and the node has to carry a Receiver.
    std::vector<std::string>& Calls(Engine::Node& root, const char* node = "Target") {
        return root.FindPath(node)->GetComponent<Receiver>()->calls;
    }
    Engine::Node* tree = nullptr;
};

TEST_F(ButtonTest, ClickOnReleaseOverTheSameButtonCallsTheBoundOperation) {
    // The press lands on the label (a raycast target) and goes up to its button.
    Click({100, 50});
    EXPECT_THAT(Calls(*tree), ElementsAre("SetLevel 2.50"));
    Calls(*tree).clear();

    // Pressed on the button, released elsewhere: no click; and the other way round.
    Engine::EventSystem::PointerDown(scene, 0, {100, 50});
    Engine::EventSystem::PointerUp(scene, 0, {100, 900});
    Engine::EventSystem::PointerDown(scene, 1, {100, 900});
    Engine::EventSystem::PointerUp(scene, 1, {100, 50});
    // Pressed on one button, released on another.
    Engine::EventSystem::PointerDown(scene, 2, {300, 50});
    // Pressed on Multi, which spans x 200 to 400, and released on Play, which spans 0 to 200.
    Engine::EventSystem::PointerUp(scene, 2, {100, 50});
    EXPECT_THAT(Calls(*tree), IsEmpty());

    // The same through the frame loop's input: mouse down and up in one frame still clicks.
    Frame([] {
        Engine::Input::InjectMouseMove({150, 60});
        Engine::Input::InjectMouseButton(0, true);
        Engine::Input::InjectMouseButton(0, false);
    });
    // A touch: begins in one frame, ends in the next.
    Frame([] { Engine::Input::InjectTouch(7, Engine::TouchPhase::Began, {20, 20}); });
    // The mouse click is in the list, the touch that has just begun is not.
    EXPECT_THAT(Calls(*tree), ElementsAre("SetLevel 2.50"));
    // The finger has moved 5 units but is still over Play, so the release clicks.
    Frame([] { Engine::Input::InjectTouch(7, Engine::TouchPhase::Ended, {25, 20}); });
    EXPECT_THAT(Calls(*tree), ElementsAre("SetLevel 2.50", "SetLevel 2.50"));
}

TEST_F(ButtonTest, BindingsRunInOrderWithTheirArgumentsThenCodeListeners) {
    std::vector<std::string> order;
    auto* multi = tree->FindPath("Multi")->GetComponent<Engine::Button>();
    // The listener notes how many calls Target has at that moment: "listener 4" shows that the
    // four bindings aimed at Target ran before it.
    auto id = multi->onClick.AddListener(
        [&] { order.push_back("listener " + std::to_string(Calls(*tree).size())); });
    Click({300, 50});
    EXPECT_THAT(Calls(*tree), ElementsAre("Hit", "SetName menu", "SetFlag false", "SetCount 3"));
    EXPECT_THAT(Calls(*tree, "Multi"), ElementsAre("Hit"));  // no target: the button's own node
    EXPECT_THAT(order, ElementsAre("listener 4"));
    multi->onClick.RemoveListener(id);
    Click({300, 50});
    EXPECT_EQ(order.size(), 1u);
    EXPECT_EQ(Calls(*tree).size(), 8u);
}

TEST_F(ButtonTest, NotInteractableButtonsDoNotClick) {
    auto* play = tree->FindPath("Play")->GetComponent<Engine::Button>();
    play->interactable = false;
    Click({100, 50});
    // Press() called from code respects the flag just as a pointer click does.
    play->Press();
    play->interactable = true;
    auto* group = tree->AddComponent<Engine::CanvasGroup>();
    // The group sits on the parent node, so it switches the button off although the button's own
    // flag is true again.
    group->interactable = false;
    Click({100, 50});
    EXPECT_FALSE(play->IsInteractable());
    EXPECT_THAT(Calls(*tree), IsEmpty());
    group->interactable = true;
    play->Press();
    EXPECT_THAT(Calls(*tree), ElementsAre("SetLevel 2.50"));
}

TEST_F(ButtonTest, AMissingOperationIsAWarningNotACrash) {
    LogCatcher log;
    // (500, 50) lies on Broken. The tree was built without an error, so the unknown operation
    // comes up when the button is pressed, as one line with its name.
    Click({500, 50});
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_THAT(log.Lines()[0], HasSubstr("NoSuchThing"));
    EXPECT_THAT(Calls(*tree), IsEmpty());
}

TEST_F(ButtonTest, CopiesOfATreeCallTheirOwnTargets) {
    // The copy covers the original at the same place, so it takes the click. Its binding has to
    // point to the Target inside the copy, or the call would land in the original's list.
    Engine::Node& copy = canvas->AddChild(tree->Clone());  // later sibling: on top
    Click({100, 50});
    EXPECT_THAT(Calls(copy), ElementsAre("SetLevel 2.50"));
    EXPECT_THAT(Calls(*tree), IsEmpty());
    copy.SetShown(false);
    Click({100, 50});
    EXPECT_THAT(Calls(*tree), ElementsAre("SetLevel 2.50"));
    // A destroyed target is reported, not called.
    LogCatcher log;
    // Destroy and RunDestroy belong together: the node is gone once the second has run.
    // Calls(*tree) cannot be used from here on, because it looks Target up by path.
    scene.Destroy(*tree->FindPath("Target"));
    scene.RunDestroy();
    Click({100, 50});
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_THAT(log.Lines()[0], HasSubstr("gone"));
}

TEST_F(ButtonTest, ValueNoticesPassTheValueWhenTheBindingHasNoArgument) {
    auto* slider = tree->FindPath("Level")->GetComponent<Engine::Slider>();
    // The slider starts at 0.5, so this is a real change. The binding gives no argument and
    // SetLevel receives the new value.
    slider->SetValue(0.75f);
    slider->SetValue(0.75f);  // unchanged: no notice
    slider->SetValueWithoutNotify(0.25f);
    EXPECT_THAT(Calls(*tree), ElementsAre("SetLevel 0.75"));
}

TEST_F(ButtonTest, MalformedBindingsAreContentErrors) {
    struct Case {
        const char* binding;
        const char* expect;
    };
    // Each binding breaks one rule: no operation, an argument of the wrong kind, an unknown
    // target, an unknown key, and no object at all. An unknown target already fails while
    // building, unlike an unknown operation, which is found on the press.
    const Case cases[] = {
        {R"({"target": "Target"})", "operation"},
        {R"({"target": "Target", "operation": "Hit", "argument": [1]})", "a bool, a number or a text"},
        {R"({"target": "Nowhere", "operation": "Hit"})", "Nowhere"},
        {R"({"target": "Target", "operation": "Hit", "extra": 1})", "one of target"},
        {R"("Hit")", "a binding"},
    };
    for (const auto& c : cases) {
        // The binding goes in unquoted, as raw JSON, so a case can also supply something that is
        // not an object. Target exists beside B, which leaves the binding as the one mistake.
        std::string json = std::string(R"({"name": "R", "children": [{"name": "Target"}, {"name": "B",
            "components": [{"type": "Button", "onClick": )") +
                           c.binding + "}]}]}";
        try {
            Engine::Content::BuildNode(Engine::Json::parse(json), "bad.json");
            ADD_FAILURE() << "accepted " << c.binding;
        } catch (const Engine::ContentError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.expect)) << c.binding;
            // The message also has to name the field, so that an author can find the place in the
            // content.
            EXPECT_THAT(e.what(), HasSubstr("onClick")) << c.binding;
        }
    }
}

TEST_F(ButtonTest, EveryWidgetLoadsFromContentAndColoursCanBeDriven) {
    const char* json = R"({
      "name": "Root",
      "components": [
        {"type": "Canvas", "sortingOrder": 2},
        {"type": "CanvasScaler", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5,
         "screenMatchMode": "MatchWidthOrHeight", "uiScaleMode": "ScaleWithScreenSize"},
        {"type": "CanvasGroup", "alpha": 0.5, "interactable": true, "blocksRaycasts": true},
        {"type": "EventSystem", "dragThreshold": 12}],
      "children": [
        {"name": "List", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
          {"type": "Mask"},
          {"type": "ScrollRect", "content": "List/Content", "horizontal": false, "movementType": "Clamped",
           "elasticity": 0.2, "inertia": false, "decelerationRate": 0.5,
           "onValueChanged": {"target": "Target", "operation": "Hit"}}],
         "children": [{"name": "Content", "components": [{"type": "RectTransform", "pivot": [0.5, 1]}]}]},
        {"name": "Name", "components": [
          {"type": "RectTransform"},
          {"type": "InputField", "text": "Spider", "characterLimit": 15, "textComponent": {"node": "Name/Label"},
           "placeholder": "Name/Hint", "onEndEdit": {"target": "Target", "operation": "SetName"}}],
         "children": [{"name": "Label", "components": [{"type": "Text"}]}, {"name": "Hint"}]},
        {"name": "Bar", "components": [
          {"type": "Image", "imageType": "Filled", "fillAmount": 0.3, "raycastTarget": false}]},
        {"name": "Pad", "components": [
          {"type": "RectTransform"}, {"type": "Image"},
          {"type": "EventTrigger", "onPointerDown": {"target": "Target", "operation": "SetCount", "argument": 1}}]},
        {"name": "Fancy", "components": [{"type": "Image", "sprite": "UI/Fancy", "raycastTarget": false}]},
        {"name": "Target", "components": [{"type": "Receiver"}]}
      ]
    })";
    auto root = Engine::Content::BuildNode(Engine::Json::parse(json), "widgets.json");
    Engine::Node& r = scene.AddRoot(root);
    auto* scaler = r.GetComponent<Engine::CanvasScaler>();
    EXPECT_FLOAT_EQ(scaler->matchWidthOrHeight, 0.5f);
    EXPECT_EQ(r.GetComponent<Engine::Canvas>()->sortingOrder, 2);
    // Bar has no group of its own; the 0.5 comes from the CanvasGroup on the root.
    EXPECT_FLOAT_EQ(Engine::CanvasGroup::AlphaAt(*r.FindPath("Bar")), 0.5f);
    EXPECT_EQ(r.FindPath("Bar")->GetComponent<Engine::Image>()->imageType, Engine::ImageType::Filled);
    auto* scroll = r.FindPath("List")->GetComponent<Engine::ScrollRect>();
    // A reference may be written as a path or as {"node": path}, both counted from the root of the
    // content; the field for a text component receives the component on that node.
    EXPECT_EQ(scroll->content.Get(), r.FindPath("List/Content"));
    EXPECT_EQ(scroll->movementType, Engine::MovementType::Clamped);
    auto* field = r.FindPath("Name")->GetComponent<Engine::InputField>();
    EXPECT_EQ(field->textComponent.Get(), r.FindPath("Name/Label")->GetComponent<Engine::Text>());
    EXPECT_EQ(field->characterLimit, 15);
    EXPECT_EQ(r.FindPath("Name/Label")->GetComponent<Engine::Text>()->text, "Spider");  // shown once awake
    // The hint is hidden because the field already holds text.
    EXPECT_FALSE(r.FindPath("Name/Hint")->IsShown());

    // The press itself reaches an event trigger, before any release.
    Engine::EventSystem::PointerDown(scene, 0, {500, 1000});
    EXPECT_THAT(Calls(r), ElementsAre("SetCount 1"));
    Engine::EventSystem::PointerUp(scene, 0, {500, 1000});

    // Animation tracks set colours through the numeric field setter.
    const Engine::TypeInfo* image = Engine::TypeRegistry::Find("Image");
    ASSERT_NE(image, nullptr);
    const Engine::FieldInfo* color = image->FindField("color");
    // The assertion stops the test here, since the lines below call through both.
    ASSERT_TRUE(color && color->setFloats);
    auto* img = r.FindPath("Fancy")->GetComponent<Engine::Image>();
    const float rgba[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // The setter works on the pointer that fromComponent returns, not on the component pointer
    // itself.
    EXPECT_TRUE(color->setFloats(image->fromComponent(img), rgba, 4));
    EXPECT_EQ(img->color, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
    // A colour takes four floats; three are refused instead of being filled up.
    EXPECT_FALSE(color->setFloats(image->fromComponent(img), rgba, 3));
    for (const char* name :
         {"RectTransform", "Canvas", "CanvasScaler", "CanvasGroup", "Mask", "Image", "Text", "Button",
          "EventTrigger", "Slider", "ScrollRect", "InputField", "EventSystem"})
        EXPECT_NE(Engine::TypeRegistry::Find(name), nullptr) << name;
}

TEST_F(ButtonTest, EventSystemComponentsRouteTheFramesInputOnce) {
    Engine::Node& systems = scene.CreateRoot("EventSystem");
    systems.AddComponent<Engine::EventSystem>();
    systems.AddComponent<Engine::EventSystem>();  // a second one must not route again
    // Input is injected after BeginFrame and before RunFrame. No pointer event is sent by hand:
    // the routing has to come from the EventSystem components during RunFrame.
    auto frame = [&](auto inject) {
        Engine::Input::BeginFrame();
        inject();
        scene.RunFrame(1.0f / 60.0f);
    };
    frame([] {});
    frame([] {
        Engine::Input::InjectMouseMove({100, 50});
        Engine::Input::InjectMouseButton(0, true);
    });
    EXPECT_THAT(Calls(*tree), IsEmpty());
    frame([] { Engine::Input::InjectMouseButton(0, false); });
    // One entry, although two EventSystem components were present in the frame.
    EXPECT_THAT(Calls(*tree), ElementsAre("SetLevel 2.50"));
    frame([] {});
    EXPECT_EQ(Calls(*tree).size(), 1u);
}
