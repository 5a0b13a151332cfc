// TranslationService over the shipped tables, and over small content folders where a table must
// be quoted, broken, oversize or missing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Node.h"
#include "engine/ui/Graphics.h"
#include "localisation/LocalisationRegistration.h"
#include "localisation/TranslationService.h"
#include "localisation/TranslationTable.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Translation.h"
#include "tests/localisation/LocalisationTestSupport.h"

namespace Wispmarsh {
namespace {

using LocalisationTest::ContentFolder;
using LocalisationTest::LogCatcher;
using LocalisationTest::Table;
using Service = TranslationService;

// These gtest cases drive the static TranslationService: it loads a language's tables, rewrites
// keyed labels in a node tree, and answers lookups made from code. The usual order is to put a
// ContentFolder in place where made-up tables are needed, call SetLanguage, then translate or look
// up and compare. The current language and the stored language are shared state that the calls
// change, so each test sets its own language before relying on it. A LogCatcher is created just
// ahead of the step whose messages matter.
class Translating : public LocalisationTest::ServiceTest {};

// A label node of the interface: its name holds the key, its text is the keyed text.
Engine::Text* AddLabel(Engine::Node& parent, const std::string& name, const std::string& text) {
    // The tree owns the label, so the returned pointer is good only while the parent's tree is
    // alive.
    auto node = parent.CreateChild(name);
    auto* label = node->AddComponent<Engine::Text>();
    label->text = text;
    return label;
}

// English plus a German folder whose main table is given.
std::map<std::string, std::string> EnglishAndGerman(const std::string& germanMain) {
    // The two country tables differ on purpose: AU is only in the English one and DE only in the
    // German one, while US reads "United States" or "USA". A test can therefore tell which table
    // gave an answer.
    return {
        {"Languages/Languages.txt", Table({"English;English", "German;Deutsch"})},
        {"Languages/English/English_Main.txt", Table({"#Play;Play", "#Back;Back"})},
        {"Languages/English/English_Countries.txt", Table({"US;United States", "AU;Australia"})},
        {"Languages/English/English_Accessories.txt", Table({"Cap;Cap"})},
        {"Languages/German/German_Main.txt", germanMain},
        {"Languages/German/German_Countries.txt", Table({"US;USA", "DE;Deutschland"})},
        {"Languages/German/German_Accessories.txt", Table({"Cap;Kappe"})},
    };
}

TEST_F(Translating, ALevelLabelShowsTheWordAndKeepsItsNumber) {
    auto root = Engine::Node::Create("UI");
    Engine::Text* level = AddLabel(*root, "TD_#Level", "#Level 3");
    // After the English round the label reads "Level 3" and holds no key any more. "Уровень 3" can
    // then only come out if the service remembers the original "#Level 3". The " 3" after the key
    // is carried over unchanged.
    for (auto [language, expected] :
         {std::pair{"English", "Level 3"}, {"Russian", "Уровень 3"}, {"Hungarian", "Szint 3"}}) {
        Service::SetLanguage(language);
        Service::TranslateObjectAndChildren(*root);
        EXPECT_EQ(level->text, expected);
    }
}

TEST_F(Translating, ALanguageChangeStartsAgainFromTheKeys) {
    auto root = Engine::Node::Create("UI");
    Engine::Text* play = AddLabel(*root, "#Play", "#Play");
    // A hidden subtree must be translated as well, or it would show raw keys once it is shown.
    auto hidden = root->CreateChild("Hidden");
    hidden->SetShown(false);
    // One text may hold several keys. Each is replaced where it stands and the ": " between them
    // stays.
    Engine::Text* mixed = AddLabel(*hidden, "Title#", "#Settings: #Sound");

    Service::SetLanguage("German");
    Service::TranslateObjectAndChildren(*root);
    EXPECT_EQ(play->text, "Spielen");
    EXPECT_EQ(mixed->text, "Einstellungen: Ton");

    // Catching starts after the German pass, because the second pass is the one at risk: the
    // labels now hold "Spielen" and "Einstellungen: Ton", where no key can be found.
    LogCatcher log;
    Service::SetLanguage("French");
    Service::TranslateObjectAndChildren(*root);
    EXPECT_EQ(play->text, "Jouer");
    EXPECT_EQ(mixed->text, "Réglages: Son");
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Service::LanguageCode(), "French");
    EXPECT_EQ(StoredLanguage(), "French");
}

TEST_F(Translating, LabelsWithoutTextOrTranslationAreReportedByName) {
    auto root = Engine::Node::Create("UI");
    // This node has a key for a name but no Text component, which must be reported and not stop
    // the labels after it.
    root->CreateChild("#Picture");
    Engine::Text* missing = AddLabel(*root, "#Unknown", "#NoSuchKey here");
    Service::SetLanguage("English");
    LogCatcher log;
    Service::TranslateObjectAndChildren(*root);
    EXPECT_TRUE(log.Contains("Translation object #Picture has no text label"));
    EXPECT_TRUE(log.Contains("Translation for main object #Unknown is missing"));
    EXPECT_EQ(missing->text, "#NoSuchKey here");
}

TEST_F(Translating, ANewLabelIsNotMistakenForADestroyedOne) {
    Service::SetLanguage("English");
    auto first = Engine::Node::Create("UI");
    // The returned pointer is dropped because it would dangle after the reset below.
    AddLabel(*first, "#A", "#Play");
    Service::TranslateObjectAndChildren(*first);
    first.reset();  // the label is freed; a new one may take its place in memory
    auto second = Engine::Node::Create("UI");
    Engine::Text* back = AddLabel(*second, "#B", "#Back");
    Service::TranslateObjectAndChildren(*second);
    // If labels were remembered by address alone, a reused address would bring back "#Play" and
    // this would read "Play".
    EXPECT_EQ(back->text, "Back");
}

TEST_F(Translating, CodeLooksUpKeysAndSeesMissingOnesAsTheKey) {
    Service::SetLanguage("Spanish");
    EXPECT_EQ(Service::Translate("#Level"), "Nivel");
    LogCatcher log;
    // The second argument decides only whether a miss is logged; the result is an empty string
    // either way.
    EXPECT_EQ(Service::GetTranslationObjectMain("#NoSuchKey", false), "");
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Service::GetTranslationObjectMain("#NoSuchKey", true), "");
    EXPECT_TRUE(log.Contains("Translation for key #NoSuchKey is missing"));
    // Unlike the lookup above, Translate hands back the key itself, so a caller always has
    // something to show.
    EXPECT_EQ(Service::Translate("#NoSuchKey"), "#NoSuchKey");
    EXPECT_EQ(Service::GetAccessoryTranslation("Crown").text, "Corona");
    EXPECT_EQ(Service::GetAccessoryTranslation("NoSuchHat").text, "NoSuchHat");
    EXPECT_TRUE(log.Contains("Translation for accessory NoSuchHat is missing"));
}

TEST_F(Translating, QuotedTextsLoseTheirWrappingAndDoubledQuotes) {
    // Without the C++ escapes the first line is #Play;"Sag ""Hallo""". Dropping the outer quotes
    // and halving the doubled ones gives Sag "Hallo", and the label's own "!" follows it.
    ContentFolder content(EnglishAndGerman(Table({"#Play;\"Sag \"\"Hallo\"\"\"", "#Back;\"Zurück\""})));
    auto root = Engine::Node::Create("UI");
    Engine::Text* play = AddLabel(*root, "#Play", "#Play!");
    Service::SetLanguage("German");
    Service::TranslateObjectAndChildren(*root);
    EXPECT_EQ(play->text, "Sag \"Hallo\"!");
    EXPECT_EQ(Service::Translate("#Back"), "Zurück");
    // The table keeps the text as written; the quotes come off where it is shown.
    EXPECT_EQ(Service::GetTranslationObjectMain("#Back", false), "\"Zurück\"");
}

TEST_F(Translating, AMissingLanguageFallsBackToEnglishAndStoresIt) {
    // Through the shell's role, as the loading sequence calls it with a Spanish device.
    RegisterLocalisationTypes();
    ContentFolder content(EnglishAndGerman(Table({"#Play;Spielen"})));
    // Only English and German are listed in this folder, so a real but absent language, an unknown
    // name, a path and an empty string must all end the same way.
    for (const char* requested : {"Spanish", "Unknown", "../English", ""}) {
        LogCatcher log;
        Services::Get<Translation>().SetLanguage(requested);
        EXPECT_EQ(Service::LanguageCode(), "English") << requested;
        // The language actually in use is stored, not the one requested.
        EXPECT_EQ(StoredLanguage(), "English") << requested;
        EXPECT_EQ(Services::Get<Translation>().Translate("#Play"), "Play") << requested;
    }
    Services::Get<Translation>().SetLanguage("German");
    EXPECT_EQ(StoredLanguage(), "German");
}

TEST_F(Translating, ABrokenLineCostsOnlyItsOwnText) {
    ContentFolder content(EnglishAndGerman(Table({"#Play;Spielen", "#Back Zurück", "#Back;Zurück"})));
    LogCatcher log;
    Service::SetLanguage("German");
    EXPECT_TRUE(log.Contains("Languages/German/German_Main.txt:2: expected \"key;text\", found no ';'"));
    EXPECT_EQ(Service::LanguageCode(), "German");
    EXPECT_EQ(Service::Translate("#Play"), "Spielen");
    EXPECT_EQ(Service::Translate("#Back"), "Zurück");
}

TEST_F(Translating, AnOversizeOrEmptyMainTableGivesEnglish) {
    // The valid first line pushes the size past kMaxTableBytes, and it also shows that an oversize
    // table is refused whole: "#Play" must not become "Spielen".
    std::string oversize = Table({"#Play;Spielen"}) + std::string(kMaxTableBytes, '#');
    for (const std::string& main : {oversize, Table({"", ""})}) {
        ContentFolder content(EnglishAndGerman(main));
        // Resetting first keeps one round's loaded tables from deciding the next round's result.
        Service::Reset();
        LogCatcher log;
        Service::SetLanguage("German");
        EXPECT_EQ(Service::LanguageCode(), "English");
        EXPECT_EQ(Service::Translate("#Play"), "Play");
        // The German accessories are intact and would give "Kappe". "Cap" shows that a failed main
        // table turns down the whole language, not just that table.
        EXPECT_EQ(Service::GetAccessoryTranslation("Cap").text, "Cap");
    }
    ContentFolder content(EnglishAndGerman(oversize));
    LogCatcher log;
    Service::SetLanguage("German");
    EXPECT_TRUE(log.Contains("Languages/German/German_Main.txt: refused"));
}

TEST_F(Translating, AFolderMissingItsCountriesUsesEnglishCountries) {
    auto files = EnglishAndGerman(Table({"#Play;Spielen"}));
    files.erase("Languages/German/German_Countries.txt");
    ContentFolder content(files);
    LogCatcher log;
    Service::SetLanguage("German");
    EXPECT_EQ(Service::LanguageCode(), "German");
    EXPECT_TRUE(log.Contains(
        "Languages/German/German_Countries.txt is missing or unreadable; the English table is used"));
    // ASSERT ends the test here if there is no entry, so the next line never dereferences an empty
    // result.
    ASSERT_TRUE(Service::GetCountryTranslation("US"));
    EXPECT_EQ(Service::GetCountryTranslation("US")->text, "United States");
    // Only the missing table is replaced; the accessories stay German.
    EXPECT_EQ(Service::GetAccessoryTranslation("Cap").text, "Kappe");
}

TEST_F(Translating, CountriesAreSortedByTheirNamesInTheLanguage) {
    Service::SetLanguage("German");
    const auto& countries = Service::CountryTranslations();
    // Gives the index of a key in the sorted list, or size(), one past the last index, when the
    // key is absent.
    auto position = [&](const std::string& key) {
        for (std::size_t i = 0; i < countries.size(); ++i)
            if (countries[i].key == key) return i;
        return countries.size();
    };
    // Ägypten, Albanien, ..., Österreich after Oman, ..., Zypern last.
    EXPECT_LT(position("EG"), position("AL"));
    // In UTF-8 "Ö" starts with a byte above every ASCII letter, so plain byte order would put
    // Österreich after Zypern.
    EXPECT_LT(position("OM"), position("AT"));
    EXPECT_EQ(countries.back().key, "CY");
    EXPECT_EQ(Service::GetCountryTranslation("AT")->text, "Österreich");
    // An unknown country gives an empty result, whereas an unknown accessory gives its key back.
    EXPECT_FALSE(Service::GetCountryTranslation("ZZ"));
}

TEST_F(Translating, TheLocationComesFromTheDevice) {
    Service::SetLanguage("English");
    struct Case {
        const char* language;
        const char* culture;
        const char* expected;
    };
    // A country region is taken as it stands, as "ca-ES" gives ES whatever the language. "en-001"
    // names no country, so English falls back to US; "sr-Latn" has a script in that place and
    // gives SR.
    for (Case c :
         {Case{"Catalan", "ca-ES", "ES"}, Case{"English", "en-AU", "AU"}, Case{"English", "en-001", "US"},
          Case{"Portuguese", "pt-BR", "BR"}, Case{"SerboCroatian", "sr-Latn", "SR"}}) {
        SetDevice(c.language, c.culture);
        EXPECT_EQ(Service::DetermineLocation(), c.expected) << c.language << " " << c.culture;
    }
    // Without "AU" in the table, Australia's English gives the fallback.
    ContentFolder content(EnglishAndGerman(Table({"#Play;Spielen"})));
    // The answer depends on the loaded country table, so German must be loaded from this folder
    // before the location is asked for.
    Service::SetLanguage("German");
    SetDevice("English", "en-AU");
    EXPECT_EQ(Service::DetermineLocation(), "US");
}

TEST_F(Translating, TheOfferedLanguagesKeepTheirFileOrder) {
    const auto& languages = Service::Languages();
    // Index 5 is read below, so the test must stop here if there are fewer than six languages.
    ASSERT_GE(languages.size(), 6u);
    EXPECT_EQ(languages[0], TranslationObject("English", "English"));
    EXPECT_EQ(languages[1], TranslationObject("German", "Deutsch"));
    EXPECT_EQ(languages[5], TranslationObject("Russian", "Русский"));
}

}  // namespace
}  // namespace Wispmarsh
