#include "localisation/TextCompare.h"

#include "engine/core/Utf8.h"

namespace Wispmarsh {
namespace {

// The base letter of each of U+00C0 to U+024F (Latin-1 letters, Latin Extended-A and -B), '.'
// where the character is no accented Latin letter and stays as it is.
constexpr std::string_view kLatinBase =
    "aaaaaaaceeeeiiiidnooooo.ouuuuytsaaaaaaaceeeeiiiidnooooo.ouuuuyty"
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii..jjkkklllllll"
    "lllnnnnnnn..oooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs"
    "..................f.............oo.............uu..............."
    ".............aaiioouuuuuuuuuu.aaaa....ggkkoooo..j...gg..nnaa...."
    "aaaaeeeeiiiioooorrrruuuusstt..hh......aaeeooooooooyy............"
    "................";

char32_t Primary(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c >= 0xC0 && c < 0xC0 + kLatinBase.size()) {
        char base = kLatinBase[c - 0xC0];
        return base == '.' ? c : static_cast<char32_t>(base);
    }
    if (c >= 0x391 && c <= 0x3A9) return c + 0x20;  // Greek capitals
    if (c >= 0x410 && c <= 0x42F)
        c += 0x20;  // Cyrillic capitals
    else if (c >= 0x400 && c <= 0x40F)
        c += 0x50;                 // Ѐ to Џ
    if (c == 0x451) return 0x435;  // ё with е
    return c;
}

struct Reader {
    std::string_view text;
    std::size_t at = 0;
    bool Done() const { return at >= text.size(); }
    char32_t Next() {
        Engine::Utf8CodePoint cp = Engine::Utf8Decode(text, at);
        if (cp.length == 0) return static_cast<unsigned char>(text[at++]);  // a stray byte as itself
        at += cp.length;
        return cp.value;
    }
};

}  // namespace

int CompareText(std::string_view a, std::string_view b) {
    Reader ra{a}, rb{b};
    while (!ra.Done() && !rb.Done()) {
        char32_t ca = Primary(ra.Next()), cb = Primary(rb.Next());
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (ra.Done() != rb.Done()) return ra.Done() ? -1 : 1;
    int exact = a.compare(b);
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

}  // namespace Wispmarsh
