// Slider ranges, scroll views (clamped, elastic, normalized position, drags that start on a
// button) and input fields (character limits over multibyte text, caret edits, focus).
#include <gmock/gmock.h>

#include <cmath>

#include "UiTestSupport.h"
#include "engine/core/Utf8.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"

using namespace UiTest;
using glm::vec2;
using ::testing::ElementsAre;

class SliderTest : public UiFixture {};

TEST_F(SliderTest, ValueStaysInsideTheRange) {
    struct Case {
        const char* name;
        float min, max;
        bool whole;
        float set, expect, normalized;
    };
    const Case cases[] = {
        {"inside", 0, 1, false, 0.25f, 0.25f, 0.25f},
        {"below", 0, 1, false, -1, 0, 0},
        {"above", 0, 1, false, 2, 1, 1},
        {"not a number", 0, 1, false, std::nanf(""), 0, 0},
        {"infinite", 0, 1, false, INFINITY, 1, 1},
        {"own range", 10, 20, false, 12.5f, 12.5f, 0.25f},
        {"own range below", 10, 20, false, 3, 10, 0},
        {"swapped range", 20, 10, false, 25, 20, 1},
        {"whole numbers", 0, 10, true, 3.6f, 4, 0.4f},
        {"empty range", 5, 5, false, 7, 5, 0},
    };
    Engine::Node& n = *canvas->CreateChild("Slider");
    auto* s = n.AddComponent<Engine::Slider>();
    for (const auto& c : cases) {
        s->minValue = c.min;
        s->maxValue = c.max;
        s->wholeNumbers = c.whole;
        s->SetValue(c.set);
        EXPECT_FLOAT_EQ(s->Value(), c.expect) << c.name;
        EXPECT_FLOAT_EQ(s->NormalizedValue(), c.normalized) << c.name;
    }
}

TEST_F(SliderTest, FillFollowsTheValueAndDrivenFieldsAreClampedEachFrame) {
    Engine::Node& n = *canvas->CreateChild("XP bar");
    Place(n, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 40});
    n.AddComponent<Engine::Image>();  // the background catches the presses
    auto* s = n.AddComponent<Engine::Slider>();
    Engine::Node& fill = *n.CreateChild("Fill");
    auto* fillRt = Place(fill, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    s->fillRect = fill.GetHandle();
    std::vector<float> seen;
    s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    s->SetValue(0.25f);
    EXPECT_FLOAT_EQ(fillRt->anchorMax.x, 0.25f);
    EXPECT_NEAR(fillRt->GetScreenRect().max.x, 200, 1e-3);
    s->direction = Engine::SliderDirection::RightToLeft;
    s->SetValue(0.75f);
    EXPECT_FLOAT_EQ(fillRt->anchorMin.x, 0.25f);
    EXPECT_FLOAT_EQ(fillRt->anchorMax.x, 1.0f);
    // An animation writes the field past the end: the next frame brings it back.
    s->value = 3;
    Frames(1);
    EXPECT_FLOAT_EQ(s->value, 1);
    // A press along an interactable slider sets the value from the place.
    s->direction = Engine::SliderDirection::LeftToRight;
    Click({200, 120});
    EXPECT_FLOAT_EQ(s->Value(), 0.25f);
    s->interactable = false;
    Click({400, 120});
    EXPECT_FLOAT_EQ(s->Value(), 0.25f);
    EXPECT_THAT(seen, ElementsAre(0.25f, 0.75f, 0.25f));
}

class ScrollTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // A 400x500 viewport at (100, 100) showing the top of a 400x1000 list.
        view = &Box(*canvas, "Viewport", {100, 100}, {400, 500});
        view->AddComponent<Engine::Mask>();
        scroll = view->AddComponent<Engine::ScrollRect>();
        list = view->CreateChild("Content").get();
        listRt = Place(*list, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 1000});
        scroll->content = list->GetHandle();
        scroll->horizontal = false;
        scroll->inertia = false;
        item = &Box(*list, "Item", {0, 900}, {400, 100});
        item->AddComponent<Engine::Button>()->onClick.AddListener([this] { ++clicks; });
    }
    void Drag(vec2 from, vec2 to, int steps = 4) {
        Engine::EventSystem::PointerDown(scene, 0, from);
        for (int i = 1; i <= steps; ++i)
            Engine::EventSystem::PointerMove(scene, 0, from + (to - from) * (float(i) / steps));
        Engine::EventSystem::PointerUp(scene, 0, to);
    }
    Engine::Node *view, *list, *item;
    Engine::ScrollRect* scroll;
    Engine::RectTransform* listRt;
    int clicks = 0;
};

TEST_F(ScrollTest, ClampedDragsStopAtTheEdges) {
    scroll->movementType = Engine::MovementType::Clamped;
    EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, 1);  // top shown
    Drag({300, 300}, {300, 500});                        // up by 200: the list moves up
    EXPECT_FLOAT_EQ(listRt->anchoredPosition.y, 200);
    EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, 0.6f);
    Drag({300, 200}, {300, 1900});  // far past the bottom of the list
    EXPECT_FLOAT_EQ(listRt->anchoredPosition.y, 500);
    EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, 0);
    Drag({300, 500}, {300, 0});  // back down past the top
    EXPECT_FLOAT_EQ(listRt->anchoredPosition.y, 0);
    Drag({300, 300}, {800, 400});  // sideways movement is off
    EXPECT_FLOAT_EQ(listRt->anchoredPosition.x, 0);
    EXPECT_FLOAT_EQ(listRt->anchoredPosition.y, 100);
    scroll->SetNormalizedPosition(0.5f, 1);
    EXPECT_FLOAT_EQ(listRt->anchoredPosition.y, 250);
    // The drags started on the list item but became drags: no click.
    EXPECT_EQ(clicks, 0);
    Click({300, 560});
    EXPECT_EQ(clicks, 0);  // the item is now scrolled out of view, and the mask hides it
    scroll->SetNormalizedPosition(1.0f, 1);
    Click({300, 560});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScrollTest, ElasticPullsResistAndSpringBack) {
    std::vector<float> positions;
    scroll->onValueChanged.AddListener([&](vec2 p) { positions.push_back(p.y); });
    Engine::EventSystem::PointerDown(scene, 0, {300, 300});
    Engine::EventSystem::PointerMove(scene, 0, {300, 100});  // pull the top down by 200
    float pulled = -listRt->anchoredPosition.y;
    EXPECT_GT(pulled, 0);
    EXPECT_LT(pulled, 200 * 0.55f);  // resistance grows with the distance
    Engine::EventSystem::PointerMove(scene, 0, {300, -1700});
    EXPECT_LT(-listRt->anchoredPosition.y, 500);  // never more than the view size
    Engine::EventSystem::PointerUp(scene, 0, {300, -1700});
    Frames(60);  // a second: elasticity 0.1 s has long settled
    EXPECT_NEAR(listRt->anchoredPosition.y, 0, 1e-3);
    EXPECT_NEAR(scroll->OutOfBounds().y, 0, 1e-3);
    ASSERT_FALSE(positions.empty());
    EXPECT_FLOAT_EQ(positions.back(), 1);
    // Content smaller than the view rests at its pivot side (the top).
    listRt->sizeDelta.y = 200;
    listRt->anchoredPosition.y = 37;
    Frames(60);
    EXPECT_NEAR(listRt->anchoredPosition.y, 0, 1e-3);
}

TEST_F(ScrollTest, InertiaGlidesOnAndSlowsDown) {
    scroll->inertia = true;
    scroll->movementType = Engine::MovementType::Unrestricted;
    Engine::EventSystem::PointerDown(scene, 0, {300, 200});
    for (int i = 1; i <= 5; ++i)
        Frame([&] { Engine::EventSystem::PointerMove(scene, 0, {300, 200 + 20.0f * i}); });
    Engine::EventSystem::PointerUp(scene, 0, {300, 300});
    float released = listRt->anchoredPosition.y;
    EXPECT_GT(scroll->Velocity().y, 0);
    Frames(10);
    float glided = listRt->anchoredPosition.y;
    EXPECT_GT(glided, released);
    Frames(600);
    EXPECT_EQ(scroll->Velocity().y, 0);
    float rest = listRt->anchoredPosition.y;
    Frames(5);
    EXPECT_EQ(listRt->anchoredPosition.y, rest);
}

class InputFieldTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        Engine::Node& n = Box(*canvas, "Name", {0, 0}, {400, 80});
        field = n.AddComponent<Engine::InputField>();
        Engine::Node& shown = *n.CreateChild("Text");
        label = shown.AddComponent<Engine::Text>();
        placeholder = n.CreateChild("Placeholder").get();
        field->textComponent = label->GetHandle<Engine::Text>();
        field->placeholder = placeholder->GetHandle();
        field->onValueChanged.AddListener([this](std::string s) { changes.push_back(s); });
        field->onEndEdit.AddListener([this](std::string s) { ends.push_back(s); });
    }
    Engine::InputField* field;
    Engine::Text* label;
    Engine::Node* placeholder;
    std::vector<std::string> changes, ends;
};

TEST_F(InputFieldTest, LimitCountsCharactersNotBytes) {
    field->characterLimit = 5;
    field->Insert("h\xC3\xA9llo w\xC3\xB6rld");  // "héllo wörld"
    EXPECT_EQ(field->text, "h\xC3\xA9llo");
    EXPECT_EQ(field->text.size(), 6u);
    EXPECT_EQ(field->CharacterCount(), 5u);
    EXPECT_EQ(field->CaretPosition(), 5u);
    field->Insert("!");  // full
    EXPECT_EQ(field->text, "h\xC3\xA9llo");
    // Four-byte characters count once too, and a cut never splits one.
    field->SetText(
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    EXPECT_EQ(field->CharacterCount(), 5u);
    EXPECT_EQ(field->text.size(), 20u);
    EXPECT_EQ(Engine::Utf8Sanitize(field->text), field->text);
    // Broken sequences and control characters never get in.
    field->characterLimit = 0;
    field->SetText(
        "a\xC3"
        "b\xED\xA0\x80"
        "c\xC0\xAF"
        "d\n\te\x80");
    EXPECT_EQ(field->text, "abcde");
    EXPECT_THAT(
        changes,
        ElementsAre("h\xC3\xA9llo",
                    "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
                    "abcde"));
}

TEST_F(InputFieldTest, CaretEditsWorkOnWholeCharacters) {
    field->characterLimit = 6;
    field->SetText("d\xC3\xA9j\xC3\xA0");  // "déjà"
    field->MoveCaretToStart();
    field->MoveCaretRight();
    field->MoveCaretRight();        // after "dé"
    field->Insert("\xE2\x82\xAC");  // "€"
    EXPECT_EQ(field->text, "d\xC3\xA9\xE2\x82\xACj\xC3\xA0");
    EXPECT_EQ(field->CaretPosition(), 3u);
    field->Backspace();  // removes the three-byte "€"
    field->Backspace();  // and the two-byte "é"
    EXPECT_EQ(field->text, "dj\xC3\xA0");
    EXPECT_EQ(field->CaretPosition(), 1u);
    field->Delete();  // "j"
    EXPECT_EQ(field->text, "d\xC3\xA0");
    field->MoveCaretToEnd();
    field->Delete();  // nothing after the caret
    field->MoveCaretRight();
    EXPECT_EQ(field->CaretPosition(), 2u);
    field->MoveCaretToStart();
    field->Backspace();  // nothing before it
    field->MoveCaretLeft();
    EXPECT_EQ(field->CaretPosition(), 0u);
    EXPECT_EQ(field->text, "d\xC3\xA0");
    // Inserting in the middle of a full field keeps what was there and drops the excess.
    field->SetText("abcde");
    field->SetCaretPosition(2);
    field->Insert("XYZ");
    EXPECT_EQ(field->text, "abXcde");
    EXPECT_EQ(field->CaretPosition(), 3u);
    // Code that shortens the text directly leaves the caret clamped.
    field->text = "ab";
    EXPECT_EQ(field->CaretPosition(), 2u);
    field->readOnly = true;
    field->Insert("q");
    field->Backspace();
    EXPECT_EQ(field->text, "ab");
}

TEST_F(InputFieldTest, FocusTypingAndEndOfEdit) {
    Frames(1);
    EXPECT_TRUE(placeholder->IsShown());
    Frame([] { Engine::Input::InjectText("ab\xC3\xA7"); });
    EXPECT_EQ(field->text, "");  // not focused: typing goes nowhere
    Click({100, 40});
    EXPECT_TRUE(field->IsFocused());
    Frame([] { Engine::Input::InjectText("ab\xC3\xA7"); });
    EXPECT_EQ(field->text, "ab\xC3\xA7");
    EXPECT_EQ(label->text, "ab\xC3\xA7");
    EXPECT_FALSE(placeholder->IsShown());
    Frame([] {
        Engine::Input::InjectKey(Engine::Key::Left, true);
        Engine::Input::InjectKey(Engine::Key::Left, true, true);  // a key repeat
        Engine::Input::InjectKey(Engine::Key::Backspace, true);
    });
    EXPECT_EQ(field->text, "b\xC3\xA7");
    Frame([] { Engine::Input::InjectKey(Engine::Key::Return, true); });
    EXPECT_FALSE(field->IsFocused());
    // A press elsewhere ends the edit as well.
    Click({100, 40});
    Click({900, 1500});
    EXPECT_FALSE(field->IsFocused());
    EXPECT_THAT(ends, ElementsAre("b\xC3\xA7", "b\xC3\xA7"));
    // Hiding a focused field ends its edit.
    Click({100, 40});
    field->GetNode().SetShown(false);
    EXPECT_EQ(ends.size(), 3u);
    EXPECT_EQ(Engine::EventSystem::Selected(), nullptr);
}
