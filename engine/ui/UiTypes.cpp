/*
 * Fills TypeRegistry with the interface enumerations, as name and number pairs, and with the
 * component classes under their names. Other code then works through the registry:
 * UiBinding::Invoke, for one, looks up a component's type there before it can find an operation by
 * name. A new widget needs its header included here and its own entry below.
 */
#include "engine/ui/UiTypes.h"

#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Slider.h"

namespace Engine {

// The strings are what content files spell out, so renaming one breaks the files that use it, even
// though the C++ code still compiles.
void RegisterUiTypes() {
    TypeRegistry::RegisterEnum<ScaleMode>("ScaleMode",
                                          {{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}});
    TypeRegistry::RegisterEnum<ScreenMatchMode>("ScreenMatchMode",
                                                {{"MatchWidthOrHeight", 0}, {"Expand", 1}, {"Shrink", 2}});
    TypeRegistry::RegisterEnum<ImageType>("ImageType",
                                          {{"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}, {"Filled", 3}});
    // Numbered row by row, three columns each: row * 3 + column, so MiddleRight is 1 * 3 + 2 = 5.
    TypeRegistry::RegisterEnum<TextAnchor>("TextAnchor", {{"UpperLeft", 0},
                                                          {"UpperCenter", 1},
                                                          {"UpperRight", 2},
                                                          {"MiddleLeft", 3},
                                                          {"MiddleCenter", 4},
                                                          {"MiddleRight", 5},
                                                          {"LowerLeft", 6},
                                                          {"LowerCenter", 7},
                                                          {"LowerRight", 8}});
    TypeRegistry::RegisterEnum<HorizontalWrapMode>("HorizontalWrapMode", {{"Wrap", 0}, {"Overflow", 1}});
    TypeRegistry::RegisterEnum<VerticalWrapMode>("VerticalWrapMode", {{"Truncate", 0}, {"Overflow", 1}});
    // The numbers repeat the declaration order in Slider.h, where LeftToRight is 0 and TopToBottom
    // is 3; reordering the enum means changing them here too.
    TypeRegistry::RegisterEnum<SliderDirection>(
        "SliderDirection", {{"LeftToRight", 0}, {"RightToLeft", 1}, {"BottomToTop", 2}, {"TopToBottom", 3}});
    // Tied in the same way to the order in ScrollRect.h: Unrestricted 0, Elastic 1, Clamped 2.
    TypeRegistry::RegisterEnum<MovementType>("MovementType",
                                             {{"Unrestricted", 0}, {"Elastic", 1}, {"Clamped", 2}});

    TypeRegistry::RegisterComponent<RectTransform>("RectTransform");
    TypeRegistry::RegisterComponent<Canvas>("Canvas");
    TypeRegistry::RegisterComponent<CanvasScaler>("CanvasScaler");
    TypeRegistry::RegisterComponent<CanvasGroup>("CanvasGroup");
    TypeRegistry::RegisterComponent<Mask>("Mask");
    TypeRegistry::RegisterComponent<Image>("Image");
    TypeRegistry::RegisterComponent<Text>("Text");
    TypeRegistry::RegisterComponent<Shadow>("Shadow");
    TypeRegistry::RegisterComponent<Outline>("Outline");
    TypeRegistry::RegisterComponent<Button>("Button");
    TypeRegistry::RegisterComponent<EventTrigger>("EventTrigger");
    // With this entry a binding can reach the SetValue operation that Slider::Describe declares; a
    // component whose type the registry cannot find is skipped by UiBinding::Invoke.
    TypeRegistry::RegisterComponent<Slider>("Slider");
    TypeRegistry::RegisterComponent<ScrollRect>("ScrollRect");
    TypeRegistry::RegisterComponent<InputField>("InputField");
    TypeRegistry::RegisterComponent<EventSystem>("EventSystem");
}

}  // namespace Engine
