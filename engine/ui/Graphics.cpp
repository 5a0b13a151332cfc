#include "engine/ui/Graphics.h"

namespace Engine {

void Image::Describe(TypeBuilder<Image>& t) {
    t.Field("color", &Image::color)
        .Field("raycastTarget", &Image::raycastTarget)
        .Field("sprite", &Image::sprite)
        .Field("imageType", &Image::imageType)
        .Field("fillAmount", &Image::fillAmount)
        .Field("preserveAspect", &Image::preserveAspect);
}

void Text::Describe(TypeBuilder<Text>& t) {
    t.Field("color", &Text::color)
        .Field("raycastTarget", &Text::raycastTarget)
        .Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Operation("SetText", &Text::SetText);
}

}  // namespace Engine
