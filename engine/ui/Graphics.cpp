/*
 * Ties the fields of Image and Text to the names content uses; both widgets are plain state, so
 * nothing is measured or drawn here.
 */
#include "engine/ui/Graphics.h"

namespace Engine {

void Image::Describe(TypeBuilder<Image>& t) {
    // color and raycastTarget are members of Graphic, which has no Describe of its own, so each
    // concrete widget lists them itself.
    t.Field("color", &Image::color)
        .Field("raycastTarget", &Image::raycastTarget)
        .Field("sprite", &Image::sprite)
        .Field("imageType", &Image::imageType)
        .Field("fillAmount", &Image::fillAmount)
        .Field("preserveAspect", &Image::preserveAspect)
        .Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier);
}

// SetText is offered as an operation besides the text field, so it can be called by name with a
// string.
void Text::Describe(TypeBuilder<Text>& t) {
    t.Field("color", &Text::color)
        .Field("raycastTarget", &Text::raycastTarget)
        .Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("horizontalOverflow", &Text::horizontalOverflow)
        .Field("verticalOverflow", &Text::verticalOverflow)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("resizeTextForBestFit", &Text::resizeTextForBestFit)
        .Field("resizeTextMinSize", &Text::resizeTextMinSize)
        .Field("resizeTextMaxSize", &Text::resizeTextMaxSize)
        .Operation("SetText", &Text::SetText);
}

}  // namespace Engine
