/*
 * Orders translated items by display text alone, ignoring key and text2.
 */
#include "localisation/TranslationObject.h"

#include "localisation/TextCompare.h"

namespace Wispmarsh {

int TranslationObject::CompareTo(const TranslationObject& other) const {
    return CompareText(text, other.text);
}

}  // namespace Wispmarsh
