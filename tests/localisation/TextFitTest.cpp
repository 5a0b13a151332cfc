// Every text of the game's screens fits its box on a 720x1280 phone in every shipped language.
//
// The boot scene and the game tree are loaded from content with the game's own component types,
// the list items are put where their lists put them, and every label is translated by the real
// service and measured with the real fonts and the layout the interface draws with: best fit,
// wrapping and line height as the label asks. Labels the game writes at run time are measured
// with the longest values their controllers can write (every country and accessory name, 7-digit
// distances and ranks, 15-character names, the highest level). Letters must also leave the
// pictures beside a label free (a button's icon, an accessory's picture), and neighbouring labels
// must not be drawn into each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Lookup.h"
#include "engine/platform/DeviceLocale.h"
#include "engine/platform/Platform.h"
#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "game/Registration.h"
#include "gameplay/RunMeters.h"
#include "localisation/TranslationService.h"
#include "online/SelectorPopupController.h"
#include "player/HexaConverter.h"
#include "player/PlayerDataService.h"
#include "shell/Format.h"
#include "shell/Models.h"
#include "shell/UIMath.h"
#include "tests/support/LogCatcher.h"

namespace Wispmarsh {
namespace {

constexpr int kWidth = 720, kHeight = 1280;
constexpr float kTolerance = 0.5f;  // what the layout itself allows when it chooses a size

// What is wrong with one text in one box; nothing when it fits.
struct Misfit {
    // Text size minus box size, so a text with room to spare gives a negative number.
    float tooWide = 0;  // pixels
    float tooHigh = 0;
    std::string brokenWord;  // a word the wrap had to cut between letters
    std::string missingGlyphs;
    std::string untranslatedKey;
    float overIcon = 0;  // how far (pixels, the lesser of width and height) letters reach over a picture

    // Sizes may be over by half a pixel and letters may reach 2 pixels into a picture. Describe
    // repeats these limits, so a change here has to be made there as well, or a failure could be
    // reported without a reason.
    bool Fits() const {
        return tooWide <= kTolerance && tooHigh <= kTolerance && brokenWord.empty() &&
               missingGlyphs.empty() && untranslatedKey.empty() && overIcon <= 2.0f;
    }
    std::string Describe() const {
        std::ostringstream s;
        if (tooWide > kTolerance) s << " " << std::lround(tooWide) << " px too wide;";
        if (tooHigh > kTolerance) s << " " << std::lround(tooHigh) << " px too high;";
        if (!brokenWord.empty()) s << " the word \"" << brokenWord << "\" is cut between letters;";
        if (!missingGlyphs.empty()) s << " no glyph for \"" << missingGlyphs << "\";";
        if (!untranslatedKey.empty()) s << " the key " << untranslatedKey << " shows untranslated;";
        if (overIcon > 2.0f)
            s << " the letters reach " << std::lround(overIcon) << " px into a picture beside it;";
        return s.str();
    }
};

// Looks at single bytes, which works on UTF-8 because the bytes of a longer character are 0x80 or
// above and match none of these.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Used to find the end of a key left in a text, so a '#' followed by a digit or a space does not
// count as a key.
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Measures `text` as `label` would draw it in `box` (screen pixels) at `scale` pixels per unit.
// keyedText: the text came from content, so a '#' key left in it is one the service missed.
// icons: pictures beside the label (screen pixels) that its letters must leave free.
Misfit CheckFit(const Engine::Font& font, const Engine::Text& label, const Engine::UiRect& box, float scale,
                std::string_view text, bool keyedText, const std::vector<Engine::UiRect>& icons = {}) {
    // One call gathers the faults of all kinds, so a failing label is described completely at
    // once.
    Misfit m;
    Engine::TextLayoutSettings s = Engine::SettingsFor(label, box, scale);
    s.truncate = false;  // a line dropped at the bottom is a line the player misses
    // Settings and layout come from the label itself, which means best fit has already chosen its
    // size here; what is still over the box is what shrinking could not solve.
    Engine::TextLayoutResult r = Engine::LayoutText(font, text, s);
    m.tooWide = r.width - box.Width();
    m.tooHigh = r.height - box.Height();
    for (const Engine::TextLine& line : r.lines) {
        // The lines are views into the text passed in, so pointer distance gives their place in
        // it: this is the offset just behind the line.
        const auto end = static_cast<std::size_t>(line.text.data() - text.data()) + line.text.size();
        // These line ends are fine: an empty line, one that ends in a hyphen, the end of the text,
        // and a break with white space behind it. What remains is a break inside a word.
        if (line.text.empty() || line.text.back() == '-' || end >= text.size() || IsSpace(text[end]))
            continue;
        // Widens from the break to the spaces around it. If "Spinneret" is cut after "Spinn", end
        // is 5, from goes back to 0 and to moves on to 9, which reports the whole word. With
        // several cuts the last one is kept.
        std::size_t from = end, to = end;
        while (from > 0 && !IsSpace(text[from - 1])) --from;
        while (to < text.size() && !IsSpace(text[to])) ++to;
        m.brokenWord = std::string(text.substr(from, to - from));
    }
    std::vector<Engine::GlyphQuad> quads;
    // Pictures are checked against the placed letters and not the label's box, since a wide box
    // often reaches over an icon that its centred text never touches.
    Engine::PlaceText(font, r, box, label.alignment, quads);
    for (const Engine::UiRect& icon : icons)
        for (const Engine::GlyphQuad& q : quads) {
            // Width and height of the shared area; one of them is negative when the two are apart.
            // The lesser counts, so 20 by 3 pixels is an overlap of 3, and the starting value of 0
            // absorbs negative results.
            const float w = std::min(q.max.x, icon.max.x) - std::max(q.min.x, icon.min.x);
            const float h = std::min(q.max.y, icon.max.y) - std::max(q.min.y, icon.min.y);
            m.overIcon = std::max(m.overIcon, std::min(w, h));
        }
    // The loop has no step of its own because NextCodepoint moves i past the character it reads.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const std::uint32_t cp = Engine::NextCodepoint(text, i);
        // Control characters such as a line feed draw nothing and need no glyph. The bytes from at
        // to i are the character as written, so the message can show it.
        if (cp >= 0x20 && !font.Has(cp)) m.missingGlyphs += std::string(text.substr(at, i - at));
    }
    if (keyedText)
        for (std::size_t at = text.find('#'); at != std::string_view::npos; at = text.find('#', at + 1)) {
            std::size_t end = at + 1;
            while (end < text.size() && IsAsciiLetter(text[end])) ++end;
            // A '#' without a letter behind it is plain text. The key is reported up to its last
            // ASCII letter.
            if (end > at + 1) m.untranslatedKey = std::string(text.substr(at, end - at));
        }
    return m;
}

// Where the letters of `text` are drawn (screen pixels); an empty rectangle for no letters.
Engine::UiRect InkOf(const Engine::Font& font, const Engine::Text& label, const Engine::UiRect& box,
                     float scale, std::string_view text) {
    std::vector<Engine::GlyphQuad> quads;
    // Unlike CheckFit this leaves truncation as the label has it, because the question here is
    // what is really drawn and not what should have had room.
    Engine::PlaceText(font, Engine::LayoutText(font, text, Engine::SettingsFor(label, box, scale)), box,
                      label.alignment, quads);
    // The empty rectangle has a width of 0, which is how Overlap and the screen test recognise
    // that nothing was drawn.
    if (quads.empty()) return {};
    Engine::UiRect r{quads.front().min, quads.front().max};
    // Grows the rectangle to hold each letter. It starts from the first letter, as starting from
    // an empty one would always pull in the screen corner.
    for (const Engine::GlyphQuad& q : quads) r = {glm::min(r.min, q.min), glm::max(r.max, q.max)};
    return r;
}

// How far two drawn texts reach into each other: the lesser of the overlap's width and height.
float Overlap(const Engine::UiRect& a, const Engine::UiRect& b) {
    if (a.Width() <= 0 || b.Width() <= 0) return 0;
    const float w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
    const float h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
    // Texts that are apart give a negative width or height, which becomes 0. Touching along a thin
    // strip counts as the strip's thickness, so 50 by 1 pixels is 1 and passes the 2 pixel limit
    // used below.
    return std::max(0.0f, std::min(w, h));
}

// ---- the checker on small cases ---------------------------------------------------------------

class FitCheck : public ::testing::Test {
protected:
    // The face files are loaded once for the suite. The tests only measure with the font, so
    // sharing it does not tie them to each other.
    static void SetUpTestSuite() {
        std::string error;
        font = std::make_unique<Engine::Font>();
        ASSERT_TRUE(font->Load(Engine::Font::DefaultFacePaths(), error)) << error;
    }
    static void TearDownTestSuite() { font.reset(); }
    // A box with one corner at the origin. At a scale of 1, its pixels are the same as font units.
    static Engine::UiRect Box(float w, float h) { return {{0, 0}, {w, h}}; }
    static inline std::unique_ptr<Engine::Font> font;
};

TEST_F(FitCheck, FindsEachWayATextFailsItsBox) {
    Engine::Text single;
    single.fontSize = 40;
    single.horizontalOverflow = Engine::HorizontalWrapMode::Overflow;
    Engine::Text wrapped = single;
    wrapped.horizontalOverflow = Engine::HorizontalWrapMode::Wrap;
    Engine::Text bestFit = single;
    bestFit.resizeTextForBestFit = true;
    bestFit.resizeTextMinSize = 20;
    bestFit.resizeTextMaxSize = 40;
    // Boxes are built from measured sizes, so the cases hold for whichever face is loaded and need
    // no fixed pixel numbers.
    const float word = font->Measure("Spinneret", 40);
    const float line = font->LineHeight(40);
    struct Case {
        const char* what;
        const Engine::Text* label;
        Engine::UiRect box;
        const char* text;
        bool keyed;
        // The faults expected, in the order in which the loop compares them; a case with none set
        // must fit.
        bool wide, high, broken, glyph, key;
    };
    // The two best fit cases lie on either side of the minimum size. A box of 0.6 of the width
    // measured at 40 needs a size near 24, which is allowed; 0.3 needs about 12, below the minimum
    // of 20, so the word stays too wide. "#FF01" passes because it is marked as run-time text; as
    // keyed text its "#FF" would be reported.
    const Case cases[] = {
        {"fits", &single, Box(word + 2, line + 2), "Spinneret", true, false, false, false, false, false},
        {"one line too long", &single, Box(word / 2, line + 2), "Spinneret", true, true, false, false, false,
         false},
        {"box too low", &single, Box(word + 2, line / 2), "Spinneret", true, false, true, false, false,
         false},
        {"wrapped at spaces", &wrapped, Box(word + 2, 3 * line), "Spinneret Spinneret", true, false, false,
         false, false, false},
        {"wrapped lines too many", &wrapped, Box(word + 2, line + 2), "Spinneret Spinneret", true, false,
         true, false, false, false},
        {"a word cut", &wrapped, Box(word / 2, 4 * line), "Spinneret", true, false, false, true, false,
         false},
        {"best fit shrinks it", &bestFit, Box(word * 0.6f, line), "Spinneret", true, false, false, false,
         false, false},
        {"best fit at its smallest", &bestFit, Box(word * 0.3f, line), "Spinneret", true, true, false, false,
         false, false},
        {"no glyph", &single, Box(3 * word, line + 2), "Web \xE2\x98\x83", true, false, false, false, true,
         false},
        {"a key left", &single, Box(3 * word, line + 2), "#Continue", true, false, false, false, false, true},
        {"a runtime '#'", &single, Box(3 * word, line + 2), "#FF01", false, false, false, false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Misfit m = CheckFit(*font, *c.label, c.box, 1.0f, c.text, c.keyed);
        EXPECT_EQ(m.tooWide > kTolerance, c.wide) << m.tooWide;
        EXPECT_EQ(m.tooHigh > kTolerance, c.high) << m.tooHigh;
        EXPECT_EQ(!m.brokenWord.empty(), c.broken) << m.brokenWord;
        EXPECT_EQ(!m.missingGlyphs.empty(), c.glyph) << m.missingGlyphs;
        EXPECT_EQ(!m.untranslatedKey.empty(), c.key) << m.untranslatedKey;
        // The verdict must agree with the single flags, so a limit changed in Fits alone shows up
        // here.
        EXPECT_EQ(m.Fits(), !(c.wide || c.high || c.broken || c.glyph || c.key));
    }
}

TEST_F(FitCheck, FindsLettersOverAPictureBesideTheLabel) {
    Engine::Text label;
    label.fontSize = 40;
    label.alignment = Engine::TextAnchor::MiddleCenter;
    label.horizontalOverflow = Engine::HorizontalWrapMode::Overflow;
    const float word = font->Measure("Play", 40);
    // The box is 200 pixels wider than the centred word, which leaves 100 on each side.
    const Engine::UiRect box = Box(word + 200, 60);
    const float left = 100;  // where the centred word starts
    struct Case {
        const char* what;
        Engine::UiRect icon;
        bool over;
    };
    // The word starts at 100. The first icon ends at 90 and leaves a gap of 10, the second ends at
    // 120 and lies under 20 pixels of the word, and the third begins at 70 while the box ends at
    // 60.
    const Case cases[] = {
        {"an icon left of the word", {{10, 10}, {left - 10, 50}}, false},
        {"an icon under the word's start", {{10, 10}, {left + 20, 50}}, true},
        {"an icon above the box", {{left, 70}, {left + 40, 110}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Misfit m = CheckFit(*font, label, box, 1.0f, "Play", true, {c.icon});
        EXPECT_EQ(m.Fits(), !c.over) << m.Describe();
    }
}

TEST_F(FitCheck, FindsNeighboursDrawnIntoEachOther) {
    Engine::Text name, score;
    name.fontSize = score.fontSize = 40;
    name.alignment = Engine::TextAnchor::MiddleLeft;
    score.alignment = Engine::TextAnchor::MiddleRight;
    name.horizontalOverflow = score.horizontalOverflow = Engine::HorizontalWrapMode::Overflow;
    const float word = font->Measure("Spinneret", 40);
    // The box has half the width of the word, and with overflow allowed the rest is drawn outside
    // it.
    const Engine::UiRect nameBox = Box(word / 2, 60);  // the name runs out of its box to the right
    const Engine::UiRect farScore{{word * 2, 0}, {word * 3, 60}};
    // The score is aligned right and ends at 0.9 of the name's width, which is inside the name's
    // letters although the two boxes do not meet.
    const Engine::UiRect nearScore{{word * 0.6f, 0}, {word * 0.9f, 60}};
    const Engine::UiRect ink = InkOf(*font, name, nameBox, 1.0f, "Spinneret");
    // Confirms that the name does leave its box; otherwise the overlap below would prove nothing.
    EXPECT_GT(ink.max.x, nameBox.max.x);
    EXPECT_EQ(Overlap(ink, InkOf(*font, score, farScore, 1.0f, "99")), 0.0f);
    EXPECT_GT(Overlap(ink, InkOf(*font, score, nearScore, 1.0f, "99")), 2.0f);
    EXPECT_EQ(Overlap(ink, InkOf(*font, score, nearScore, 1.0f, "")), 0.0f) << "nothing drawn";
}

TEST_F(FitCheck, MeasuresInScreenPixelsAtTheCanvasScale) {
    Engine::Text label;
    label.fontSize = 60;
    label.horizontalOverflow = Engine::HorizontalWrapMode::Overflow;
    // At 2/3 pixel per unit a size of 60 is drawn at 40 pixels, so the width measured at 40 is
    // what the box has to hold.
    const float width = font->Measure("Continue", 40);  // 60 units at 2/3 pixel per unit
    EXPECT_TRUE(CheckFit(*font, label, Box(width + 1, 200), 2.0f / 3.0f, "Continue", true).Fits());
    // Without the scale the same label is drawn at 60 pixels, half as wide again, and the one
    // spare pixel does not help. The height of 200 keeps the other direction out of the question.
    EXPECT_FALSE(CheckFit(*font, label, Box(width + 1, 200), 1.0f, "Continue", true).Fits());
}

// ---- the shipped screens ------------------------------------------------------------------------

struct Sample {
    std::string what;  // shown in a failure: where the value comes from
    std::string text;
};

// Values the game writes at run time into labels whose path ends with the key.
using Samples = std::function<std::vector<Sample>()>;

std::vector<Sample> One(const std::string& what, const std::string& text) {
    return {{what, text}};
}

// These names serve twice: as the middle part of the translation keys and as the node names below
// the unlock message's panel.
const std::vector<std::string> kSpiderTypes = {"Vanilla",   "Friendly", "Catchy",
                                               "Challenge", "King",     "Zombie"};

// Sets the phone's size, the device and the component types for the real content, and supplies the
// parts that exist only at run time: list items, the chooser popup and the longest texts.
class ShippedScreens : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Content::SetRoot(Engine::Content::DefaultRoot());
        Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
        Engine::Platform::InstallLocale(
            std::make_unique<Engine::FixedLocale>(Engine::LocaleInfo{"English", "en-US"}));
        // The size has to be set before anything is laid out, as the rectangles and the canvas
        // scale below are worked out from it.
        Engine::Screen::SetSize(kWidth, kHeight);
        // Content names its components by type, so the types must be known before a tree is built.
        RegisterTypes();
        TranslationService::Reset();
    }
    void TearDown() override {
        // Leaves no language, screen size or device behind for the next test in the same program.
        TranslationService::Reset();
        Engine::Screen::Reset();
        Engine::Platform::InstallLocale(nullptr);
        Engine::Platform::InstallPreferences(nullptr);
    }

    // Loads a face the first time a label asks for it. The returned reference stays valid as the
    // map grows, because the map owns the fonts through pointers.
    const Engine::Font& FontFor(const std::string& name) {
        auto it = _fonts.find(name);
        if (it != _fonts.end()) return *it->second;
        auto font = std::make_unique<Engine::Font>();
        std::string error;
        // EXPECT is used because ASSERT can return only from a void function. A font that failed
        // is kept as well, so the error is reported once and not for each label.
        EXPECT_TRUE(font->Load(Engine::Font::FacePathsFor(name), error)) << name << ": " << error;
        return *_fonts.emplace(name, std::move(font)).first->second;
    }

    // A copy of a content tree, or of one of its nodes.
    static std::shared_ptr<Engine::Node> Copy(const std::string& path) {
        std::shared_ptr<Engine::Node> templ = Engine::Content::LoadPrefab(path);
        // Callers move and fill the result, so they get a clone and the loaded template keeps its
        // own values. A missing template gives null, which they check.
        return templ ? templ->Clone() : nullptr;
    }

    // The list items where the lists put them: accessories in the grid, rankings in both lists
    // at the list's width.
    static void PlaceListItems(Engine::Node& game) {
        Engine::Node* ui = game.FindChild("UI");
        ASSERT_TRUE(ui);
        Engine::Node* grid = Engine::FindNode(*ui, "ItemList", false);
        ASSERT_TRUE(grid);
        auto accessory = Copy("UI/AccessoryItem");
        ASSERT_TRUE(accessory);
        auto* accessoryRect = accessory->GetComponent<Engine::RectTransform>();
        // With both anchors on one point the item keeps the size its template gives it instead of
        // stretching with the grid.
        accessoryRect->anchorMin = accessoryRect->anchorMax = {0.0f, 1.0f};
        grid->AddChild(accessory);

        for (const char* panel : {"WorldsPanel", "CountryPanel"}) {
            Engine::Node* list = Engine::FindNode(*ui, panel, false);
            ASSERT_TRUE(list) << panel;
            list = list->FindPath("ScrollView/List");
            ASSERT_TRUE(list) << panel;
            // The width comes from the laid-out list, because the item's template cannot know how
            // wide the list is on this screen.
            const float width = list->GetComponent<Engine::RectTransform>()->GetRect().Width();
            auto item = Copy("UI/LeaderboardItem");
            ASSERT_TRUE(item);
            auto* rect = item->GetComponent<Engine::RectTransform>();
            rect->anchorMin = rect->anchorMax = {0.0f, 1.0f};
            rect->pivot = {0.5f, 1.0f};
            // The pivot is the middle of the top edge, so the item sits at half the list's width:
            // in a list 600 wide it is centred at 300 and covers 0 to 600.
            rect->anchoredPosition = {width * 0.5f, -8.0f};
            rect->sizeDelta = {width, rect->sizeDelta.y};
            list->AddChild(item);
        }
    }

    // The chooser popup as the settings and the leaderboards open it over the menus (translated by
    // the opening, as it is made after the game tree was translated), with a language and a country.
    static Engine::Node* OpenChooser(Engine::Node& game) {
        Engine::Node* ui = game.FindChild("UI");
        Engine::Node* menus = ui ? ui->FindChild("MainMenu") : nullptr;
        // Each missing piece, from the UI root to the popup, leads to null, so the caller needs a
        // single check.
        SelectorPopupController* popup = menus ? SelectorPopupController::Open(*menus) : nullptr;
        if (!popup) return nullptr;
        Engine::Node* entries = Engine::FindNode(popup->GetNode(), "ListPanel", false);
        // Both entries lie at the same place. That does no harm, as their labels have different
        // parents and the neighbour check compares siblings.
        for (const char* path : {"UI/LanguageItem", "UI/LocationItem"}) {
            auto item = Copy(path);
            if (!entries || !item) return nullptr;
            auto* rect = item->GetComponent<Engine::RectTransform>();
            // Anchored to both ends of the top edge, the entry takes the width of the list panel.
            rect->anchorMin = {0.0f, 1.0f};
            rect->anchorMax = {1.0f, 1.0f};
            rect->pivot = {0.5f, 1.0f};
            rect->anchoredPosition = {0.0f, 0.0f};
            entries->AddChild(item);
        }
        return &popup->GetNode();
    }

    // The longest values the controllers write, in the current language.
    std::vector<std::pair<std::string, Samples>> RuntimeTexts() {
        // The language-dependent texts are made inside the functions and so at the moment they are
        // called. Numbers that are the same in all languages are worked out once, further down.
        auto countries = [] {
            std::vector<Sample> out;
            for (const TranslationObject& c : TranslationService::CountryTranslations())
                out.push_back({"country " + c.key, c.text});
            return out;
        };
        auto accessories = [] {
            std::vector<Sample> out;
            Engine::Json table = Engine::Content::ReadJson("Config/Accessories");
            for (const auto& child : table["children"]) {
                const std::string key = child["name"].get<std::string>();
                // The key travels along in the description, so a failure names the table line
                // whose text is too long.
                out.push_back({"accessory " + key, TranslationService::GetAccessoryTranslation(key).text});
            }
            return out;
        };
        auto languages = [] {
            std::vector<Sample> out;
            for (const TranslationObject& l : TranslationService::Languages())
                out.push_back({"language " + l.key, l.text});
            return out;
        };
        auto names = [] {
            // Each name has 15 characters, space included, but they differ in width: mixed case,
            // capitals with an umlaut, and Cyrillic. They also check that the font has these
            // letters.
            return std::vector<Sample>{{"a 15-letter name", "Maximilian Wolf"},
                                       {"a 15-letter name", "WOLFGANG MÜLLER"},
                                       {"a 15-letter name", "Александра Шмид"}};
        };
        auto typeTexts = [](const std::string& type, const char* suffix) {
            const std::string key = "#" + type + suffix;
            return std::vector<Sample>{{key, TranslationService::Translate(key)}};
        };
        auto allTypes = [typeTexts](const char* suffix) {
            // The inner function runs after allTypes has returned, so it holds its own copies of
            // the helper and the suffix.
            return [typeTexts, suffix] {
                std::vector<Sample> out;
                for (const std::string& type : kSpiderTypes)
                    for (Sample& s : typeTexts(type, suffix)) out.push_back(std::move(s));
                return out;
            };
        };
        // The level area one level below the top (both levels shown) and at the top, long played.
        auto level = [](std::string LevelAreaValues::*field) {
            // The pointer to member picks one of the texts of the level area, so the same two
            // situations serve all five labels.
            return [field] {
                auto levels = Engine::Content::LoadAsset<ValueListModel>("Config/LevelXp");
                const int top = static_cast<int>(levels->values.size());
                const std::string word = TranslationService::Translate("#Level");
                // With 20 values the top is 20, and this is level 19 with one point less than the
                // last value, which shows the largest numbers that still appear together with a
                // next level.
                LevelAreaValues below =
                    ComputeLevelArea(*levels, top - 1, levels->values.back() - 1, false, word);
                LevelAreaValues highest = ComputeLevelArea(*levels, top, 9999999.0f, true, word);
                std::vector<Sample> out{{"the level below the top", below.*field}};
                // A field that is empty at the top level shows nothing and is left out. The sample
                // above is always there, so the label still counts as one with known values.
                if (!(highest.*field).empty()) out.push_back({"the top level", highest.*field});
                return out;
            };
        };
        // The largest bonus an accessory gives, to any attribute and to the maximum energy.
        int bestBonus = 0, bestEnergyBonus = 0;
        const Engine::Json table = Engine::Content::ReadJson("Config/Accessories");
        for (const auto& child : table["children"])
            for (const auto& c : child["components"])
                if (c.contains("attributeBonus")) {
                    for (const auto& v : c["attributeBonus"]) bestBonus = std::max(bestBonus, v.get<int>());
                    // The first number of the list is the bonus to the maximum energy; it is kept
                    // apart because the energy bar depends on it and not on the others.
                    bestEnergyBonus = std::max(bestEnergyBonus, c["attributeBonus"][0].get<int>());
                }
        auto bonus = [bestBonus] {
            std::vector<Sample> out;
            // The largest bonus is paired with the name of each attribute, whether or not an
            // accessory gives that pair. The result is an upper bound that stays right when
            // bonuses are moved around.
            for (const char* key :
                 {"#MaxEnergy", "#SwingPower", "#FlyEnergyBoost", "#RestorationRate", "#AutoTarget"})
                out.push_back({key, Format("+{0} {1}", {bestBonus, TranslationService::Translate(key)})});
            return out;
        };
        // Every upgrade bought and the accessory with the largest bonus worn.
        auto energy = [bestEnergyBonus] {
            auto model = Engine::Content::LoadAsset<MinMaxValuesModel>("Config/MaximumEnergy");
            std::string bar;
            // The longest bar belongs to the highest index in the config values: the last upgrade
            // level plus the accessory's bonus.
            BuildEnergyBar(
                bar, model->GetValue(PlayerDataService::maximumLevelOfUpgradeElement + bestEnergyBonus));
            return One("the most energy", bar);
        };
        auto congratulations = [] {
            std::vector<Sample> out;
            for (const char* key : {"#Awesome", "#Cool", "#Great", "#Perfect"})
                out.push_back({key, TranslationService::Translate(key)});
            return out;
        };
        auto milestones = [] {
            std::vector<Sample> out;
            const Engine::Json table = Engine::Content::ReadJson("Config/Milestones");
            // Each milestone is formatted, as the longest text depends on the number and on where
            // the translation puts it.
            for (const auto& v : table["values"])
                out.push_back({"#YouPassedInches",
                               Format(TranslationService::Translate("#YouPassedInches"), {v.get<float>()})});
            return out;
        };
        auto countdown = [] {
            const float cooldown =
                Engine::Content::ReadJson("Config/GameConfig")["nextRewardVideoInSec"].get<float>();
            // Just after the start of the wait, when nearly the full time is left to show.
            return One("the reward video countdown", PlayerDataService::FormatRemainingTime(cooldown - 0.5));
        };
        auto rewardXp = [] {
            int best = 0;
            const Engine::Json table = Engine::Content::ReadJson("Config/VideoAdsReward");
            for (const auto& r : table["rewards"]) best = std::max(best, r["Reward"].get<int>());
            return One("the largest video reward", std::to_string(2 * best));
        };
        auto points = [] {
            auto levels = Engine::Content::LoadAsset<ValueListModel>("Config/LevelXp");
            // As if the points of every level were still unspent.
            const int most =
                static_cast<int>(levels->values.size()) * PlayerDataService::pointsToSpendPerLevel;
            return One("all upgrade points", std::to_string(most));
        };
        auto ids = [] {
            // 0x7DDDDDDD has eight hex digits and still fits a signed 32-bit number.
            return std::vector<Sample>{{"a player id", HexaConverter::ToHexa(-1)},
                                       {"a player id", HexaConverter::ToHexa(0x7DDDDDDD)}};
        };
        const std::string inches = Format("{0:f0}''", {9999999});
        const std::string rank = Format("{0}.", {9999999});
        // The first tail that matches a label's path is used, so a longer, more exact tail would
        // have to stand before a shorter one that also fits. An entry that matches no label makes
        // the test fail at the end.
        std::vector<std::pair<std::string, Samples>> t = {
            {"InGame_UI/DistanceOMeter", [] { return One("a 7-digit distance", DistanceText(9999999.0f)); }},
            {"InGame_UI/MaximumSwingEnergyMeter", energy},
            {"InGame_UI/SwingEnergyMeter", energy},
            {"AchievementMessage/TD_CongratMessage", congratulations},
            {"AchievementMessage/PropName", accessories},
            {"AchievementMessage/TD_Milestone", milestones},
            {"StatsPanel/CurrentDistanceMade", [inches] { return One("a 7-digit distance", inches); }},
            {"StatsPanel/RecordDistance", [inches] { return One("a 7-digit record", inches); }},
            {"StatsPanel/FliesSnapped", [] { return One("flies of a long run", "9999"); }},
            {"StatsPanel/LeaderBoardPosition", [rank] { return One("a 7-digit rank", rank); }},
            {"TD_LevelCurrent", level(&LevelAreaValues::currentLevel)},
            {"TD_LevelNext", level(&LevelAreaValues::nextLevel)},
            {"CurrentXP", level(&LevelAreaValues::currentXP)},
            {"LevelCurrentXP", level(&LevelAreaValues::currentLevelXP)},
            {"LevelNextXP", level(&LevelAreaValues::nextLevelXP)},
            {"Banner_Countdown/Counter", countdown},
            {"Reward_Message/Panel/XP/XP", rewardXp},
            {"Accessory/PropName", accessories},
            {"UpgradePoints/UpgradePointsPointsText", points},
            {"WorldsPanel/WorldPosition", [rank] { return One("a 7-digit rank", rank); }},
            {"CountryPanel/CountryPosition", [rank] { return One("a 7-digit rank", rank); }},
            {"CountryPanel/CountryName", countries},
            {"NameInputField/Text", names},
            {"LocationButton/LocationText", countries},
            {"RecordDistancePanel/RecordDistance",
             [] { return One("a 7-digit record", std::to_string(9999999)); }},
            {"LanguageButton/LanguageText", languages},
            {"Settings_UI/Panel/PlayerID", ids},
            {"ActiveItem/PropName", accessories},
            {"ActiveItem/TD_PropInfo", bonus},
            {"SpiderSelector_UI/Content/SpiderName", allTypes("Spider")},
            {"SpiderSelector_UI/Content/TD_Description", allTypes("SpiderText")},
            {"SpiderSelector_UI/Content/TD_Quest", allTypes("SpiderQuestText")},
            {"LeaderboardItem/Rank", [rank] { return One("a 7-digit rank", rank); }},
            {"LeaderboardItem/Name", names},
            {"LeaderboardItem/Score", [] { return One("a 7-digit record", std::to_string(9999999)); }},
            {"LocationItem/Label", countries},
            {"LanguageItem/Label", languages},
        };
        // The unlock message has one panel for each type with the same child names, so the type
        // has to be part of the tail. The functions copy it, as they run after the loop.
        for (const std::string& type : kSpiderTypes) {
            t.push_back({"UnlockedMessage_UI/Panel/" + type + "/SpiderName",
                         [typeTexts, type] { return typeTexts(type, "Spider"); }});
            t.push_back({"UnlockedMessage_UI/Panel/" + type + "/TD_Quest",
                         [typeTexts, type] { return typeTexts(type, "SpiderQuestText"); }});
        }
        return t;
    }

    // Fonts by the name a label gives; owned here, so the references handed out last as long as
    // the test.
    std::map<std::string, std::unique_ptr<Engine::Font>> _fonts;
};

bool EndsWith(const std::string& path, const std::string& tail) {
    // The tail must begin at a path separator: "CurrentXP" matches "Panel/CurrentXP" but not
    // "Panel/LevelCurrentXP", which has its own entry.
    return path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0 &&
           path[path.size() - tail.size() - 1] == '/';
}

// The pictures shown beside a label: its siblings' images that are not its background (one that
// holds the whole label box).
std::vector<Engine::UiRect> IconsBeside(Engine::Node& label, const Engine::UiRect& box) {
    std::vector<Engine::UiRect> out;
    Engine::Node* parent = label.Parent();
    if (!parent) return out;
    for (const auto& sibling : parent->Children()) {
        // Hidden pictures cannot be in the way, and nodes without an image have nothing to draw
        // over.
        if (sibling.get() == &label || !sibling->IsShown() || !sibling->GetComponent<Engine::Image>())
            continue;
        const Engine::UiRect r = Engine::FrameOf(*sibling).ScreenRect();
        // One pixel of slack on each side keeps a background that is rounded slightly smaller than
        // the label's box from being taken for an icon.
        const bool background = r.min.x <= box.min.x + 1 && r.min.y <= box.min.y + 1 &&
                                r.max.x >= box.max.x - 1 && r.max.y >= box.max.y - 1;
        if (!background) out.push_back(r);
    }
    return out;
}

// Paths leave out the root's name and begin with its children, as in "UI/MainMenu/...". The tails
// and the stored content texts are matched against this form. The pointers are valid while the
// tree lives.
void CollectLabels(Engine::Node& node, const std::string& path,
                   std::vector<std::pair<std::string, Engine::Text*>>& out) {
    for (const auto& child : node.Children()) {
        const std::string at = path.empty() ? child->Name() : path + "/" + child->Name();
        if (auto* text = child->GetComponent<Engine::Text>()) out.push_back({at, text});
        CollectLabels(*child, at, out);
    }
}

TEST_F(ShippedScreens, EveryTextFitsItsBoxInEveryLanguage) {
    // Starts before anything is loaded, so messages from building the trees count in the final
    // check too.
    TestSupport::LogCatcher logs;
    std::vector<std::shared_ptr<Engine::Node>> trees;
    // The boot scene's interface (the loading screen) as a detached tree, and the game tree.
    const Engine::Json boot = Engine::Content::ReadJson("Scenes/Boot");
    for (const auto& root : boot["roots"])
        for (const auto& component : root["components"])
            if (component["type"] == "Canvas")
                trees.push_back(Engine::Content::BuildNode(root, "Scenes/Boot.json"));
    // The boot scene must have exactly one root with a canvas; its other roots have no interface
    // to measure.
    ASSERT_EQ(trees.size(), 1u);
    auto game = Copy("Scenes/Game");
    ASSERT_TRUE(game) << ::testing::PrintToString(logs.Lines());
    trees.push_back(game);
    // The items are added before the labels are collected, so they are translated and measured
    // like the rest of the game tree.
    PlaceListItems(*trees.back());
    // The content's texts before any translation, by path: keys, or what a label shows before its
    // code runs.
    std::map<std::string, std::string> contentText;
    {
        std::vector<std::pair<std::string, Engine::Text*>> untranslated;
        for (const auto& tree : trees) CollectLabels(*tree, "", untranslated);
        // A lower bound that fails if the trees come out nearly empty, in which case the checks
        // below would pass without measuring much.
        ASSERT_GT(untranslated.size(), 150u);
        auto popup = Engine::Content::LoadPrefab(SelectorPopupController::kTemplatePath);
        ASSERT_TRUE(popup);
        // The popup is not in the game tree yet, so its texts are read from the template and
        // stored under the path they will have once OpenChooser has put it below the main menu.
        CollectLabels(*popup, "UI/MainMenu/" + popup->Name(), untranslated);
        // The text is copied now because translating overwrites it in the label.
        for (const auto& [path, label] : untranslated) contentText[path] = label->text;
    }

    // The function returns the list by value, so the loop below runs over a copy that later
    // language changes cannot touch.
    const std::vector<TranslationObject> languages = [] {
        TranslationService::SetLanguage("English");
        return TranslationService::Languages();
    }();
    ASSERT_GE(languages.size(), 8u);
    int measured = 0, misfits = 0;
    std::set<std::string> unused;
    Engine::Node* chooser = nullptr;
    // A parent outside the trees. Popups of earlier languages are moved here, so the next
    // collection of labels does not meet two of them.
    const std::shared_ptr<Engine::Node> closed = Engine::Node::Create("Closed");
    for (const TranslationObject& language : languages) {
        // The order matters: the language first, then the trees, then the popup, which is
        // translated as it opens and would otherwise show the previous language.
        TranslationService::SetLanguage(language.key);
        ASSERT_EQ(TranslationService::LanguageCode(), language.key);
        for (const auto& tree : trees) TranslationService::TranslateObjectAndChildren(*tree);
        SelectorPopupController::Close();
        if (chooser) chooser->SetParent(closed.get());  // out of the layout
        chooser = OpenChooser(*game);
        ASSERT_TRUE(chooser);
        // Collected anew for each language, since the popup and its labels are new objects every
        // time.
        std::vector<std::pair<std::string, Engine::Text*>> labels;
        for (const auto& tree : trees) CollectLabels(*tree, "", labels);
        const auto runtime = RuntimeTexts();
        // Filled for the first language alone. Without that condition, a set that had been emptied
        // as intended would be filled again on the next round.
        if (unused.empty() && &language == &languages.front())
            for (const auto& [tail, samples] : runtime) unused.insert(tail);
        // Where each label's letters can be, over all its values, to find labels drawn over each other.
        std::vector<std::pair<Engine::UiRect, std::string>> inks(labels.size());
        for (std::size_t at = 0; at < labels.size(); ++at) {
            const auto& [path, label] = labels[at];
            std::vector<Sample> samples;
            bool keyed = false;
            for (const auto& [tail, make] : runtime)
                if (EndsWith(path, tail)) {
                    samples = make();
                    unused.erase(tail);
                    break;
                }
            // For a path unknown to the content, such as the entries added to the chooser, this
            // gives an empty text; those labels have run-time samples and do not need it.
            const std::string& original = contentText[path];
            // A label without samples shows its content text, so its current, translated text is
            // measured and the original key describes it. If the content text is empty as well,
            // the label is written by code that RuntimeTexts does not know, and an entry must be
            // added there.
            if (samples.empty()) {
                ASSERT_FALSE(original.empty()) << path
                                               << " is written at run time, but no longest value for it "
                                                  "is known here";
                samples.push_back({original, label->text});
                // Only a text that held a '#' in the content can have a key left untranslated. A
                // '#' in a run-time value, such as a player's name, is not a key.
                keyed = original.find('#') != std::string::npos;
            }
            const Engine::UiFrame frame = Engine::FrameOf(label->GetNode());
            const Engine::UiRect box = frame.ScreenRect();
            const Engine::Font& font = FontFor(label->font);
            const std::vector<Engine::UiRect> icons = IconsBeside(label->GetNode(), box);
            for (const Sample& sample : samples) {
                ++measured;
                // The ink is collected even for texts that do not fit, because a text that leaves
                // its box is the one likely to run into a neighbour.
                const Engine::UiRect ink = InkOf(font, *label, box, frame.scale.y, sample.text);
                if (ink.Width() > 0) {
                    Engine::UiRect& all = inks[at].first;
                    // The first ink replaces the empty rectangle, as joining the two would stretch
                    // the area to the corner of the screen.
                    all = all.Width() > 0
                              ? Engine::UiRect{glm::min(all.min, ink.min), glm::max(all.max, ink.max)}
                              : ink;
                    // Kept for the failure message alone; the length is in bytes, which is close
                    // enough to show a long example.
                    if (inks[at].second.size() < sample.text.size()) inks[at].second = sample.text;
                }
                Misfit m = CheckFit(font, *label, box, frame.scale.y, sample.text, keyed, icons);
                if (m.Fits()) continue;
                ++misfits;
                // The failure is added without ending the test, so one run lists the misfits of
                // all screens and languages.
                ADD_FAILURE() << path << " [" << language.key << "] " << sample.what << " \"" << sample.text
                              << "\" in a box of " << std::lround(box.Width()) << "x"
                              << std::lround(box.Height()) << " px:" << m.Describe();
            }
        }
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                const Engine::Node& a = labels[i].second->GetNode();
                const Engine::Node& b = labels[j].second->GetNode();
                // Labels are compared with their siblings, as boxes in different parts of the tree
                // may lie over each other on purpose, for instance a popup over the menus. Hidden
                // labels are not drawn.
                if (a.Parent() != b.Parent() || !a.IsShown() || !b.IsShown()) continue;
                // Labels in one box are layered on purpose (a bar over its background, a field's hint).
                const Engine::UiRect boxA = Engine::FrameOf(a).ScreenRect(),
                                     boxB = Engine::FrameOf(b).ScreenRect();
                if (boxA.min == boxB.min && boxA.max == boxB.max) continue;
                // The areas are unions over all samples, so a clash is reported even if the two
                // longest values would not appear together. This errs on the strict side.
                const float over = Overlap(inks[i].first, inks[j].first);
                if (over <= 2.0f) continue;
                ++misfits;
                ADD_FAILURE() << labels[i].first << " [" << language.key << "] \"" << inks[i].second
                              << "\" and its neighbour " << b.Name() << " \"" << inks[j].second
                              << "\" are drawn " << std::lround(over) << " px into each other";
            }
    }
    // A tail still in the set matched no label in any language, so either the screen changed or
    // the path is misspelt and its label was not measured with its longest value.
    EXPECT_EQ(unused, std::set<std::string>{}) << "longest values for labels the screens no longer have";
    // Follows from the bounds above: at least 8 languages with more than 150 labels, each with one
    // text or more.
    EXPECT_GT(measured, 8 * 150);
    // The service logs the labels it cannot translate and the keys its tables lack.
    EXPECT_EQ(logs.Lines(), std::vector<std::string>{});
    std::printf("%d texts measured, %d do not fit\n", measured, misfits);
}

}  // namespace
}  // namespace Wispmarsh
