/*
 * Checks how POSIX locale names become a language name and a culture code, which environment
 * variable decides the desktop locale, and how Platform reports an installed locale. The tables
 * run from the pure parser, through the code-to-name lookup, to DesktopLocale, which reads its
 * variables through a function passed in. Only the last test touches the state shared through
 * Platform, and it takes its own locale out again.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/platform/DeviceLocale.h"
#include "engine/platform/Platform.h"

using Engine::LocaleInfo;

namespace {

// The encoding after the dot is dropped. A modifier that names a script moves between language and
// territory, so sr_RS.UTF-8@cyrillic gives sr-Cyrl-RS, while @valencia is left out. Three digits
// are a valid territory (es_419), three letters are not (de_DEU gives de). A well-formed but
// unlisted language keeps its culture and is named Unknown, whereas text that is no locale name
// gives an empty culture.
TEST(LocaleTest, PosixLocaleNamesGiveLanguageAndCulture) {
    struct Case {
        const char* locale;
        LocaleInfo expected;
    } cases[] = {
        {"de_DE.UTF-8", {"German", "de-DE"}},
        {"en_GB.UTF-8", {"English", "en-GB"}},
        {"en_AU", {"English", "en-AU"}},
        {"ca_ES.UTF-8@valencia", {"Catalan", "ca-ES"}},
        {"es_419.UTF-8", {"Spanish", "es-419"}},
        {"pt_BR", {"Portuguese", "pt-BR"}},
        {"fr", {"French", "fr"}},
        {"zh_TW.UTF-8", {"Chinese", "zh-TW"}},
        {"sr_RS@latin", {"SerboCroatian", "sr-Latn-RS"}},
        {"sr_RS.UTF-8@cyrillic", {"SerboCroatian", "sr-Cyrl-RS"}},
        {"hr_HR", {"SerboCroatian", "hr-HR"}},
        {"nb_NO.UTF-8", {"Norwegian", "nb-NO"}},
        {"nn_NO", {"Norwegian", "nn-NO"}},
        {"iw_IL", {"Hebrew", "iw-IL"}},
        {"he_IL", {"Hebrew", "he-IL"}},
        {"fo_FO", {"Faroese", "fo-FO"}},
        {"eu_ES", {"Basque", "eu-ES"}},
        {"hu_HU", {"Hungarian", "hu-HU"}},
        {"vi_VN", {"Vietnamese", "vi-VN"}},
        {"DE_de", {"German", "de-DE"}},   // case is normalised
        {"en-US", {"English", "en-US"}},  // already in culture form
        {"ast_ES.UTF-8", {"Unknown", "ast-ES"}},
        {"xx_YY", {"Unknown", "xx-YY"}},
        {"de_DEU", {"German", "de"}},  // territory not understood: dropped
        {"C", {"English", "en-US"}},
        {"C.UTF-8", {"English", "en-US"}},
        {"POSIX", {"English", "en-US"}},
        {"", {"English", "en-US"}},
        {"1234", {"Unknown", ""}},
        {"d", {"Unknown", ""}},
        {"../../etc", {"Unknown", ""}},
    };
    for (const Case& c : cases) {
        // Adds the locale name to each failure message, since the checks below do not print the
        // input.
        SCOPED_TRACE(c.locale);
        LocaleInfo info = Engine::ParseLocale(c.locale);
        EXPECT_EQ(info.language, c.expected.language);
        EXPECT_EQ(info.culture, c.expected.culture);
    }
}

// Has one code for each name. Further codes that share a name, such as nb, nn, hr and iw, are
// covered by the parser table above.
TEST(LocaleTest, EveryLanguageOfTheCountryGuessHasItsName) {
    // The names the game maps to countries must each come out of some locale code.
    const std::map<std::string, std::string> codes = {
        {"eu", "Basque"},    {"be", "Belarusian"},    {"bg", "Bulgarian"},  {"ca", "Catalan"},
        {"cs", "Czech"},     {"da", "Danish"},        {"nl", "Dutch"},      {"et", "Estonian"},
        {"fo", "Faroese"},   {"fi", "Finnish"},       {"el", "Greek"},      {"he", "Hebrew"},
        {"hu", "Hungarian"}, {"is", "Icelandic"},     {"id", "Indonesian"}, {"it", "Italian"},
        {"ja", "Japanese"},  {"ko", "Korean"},        {"lv", "Latvian"},    {"lt", "Lithuanian"},
        {"no", "Norwegian"}, {"pl", "Polish"},        {"ro", "Romanian"},   {"ru", "Russian"},
        {"sk", "Slovak"},    {"sl", "Slovenian"},     {"sv", "Swedish"},    {"th", "Thai"},
        {"tr", "Turkish"},   {"uk", "Ukrainian"},     {"vi", "Vietnamese"}, {"zh", "Chinese"},
        {"en", "English"},   {"fr", "French"},        {"de", "German"},     {"pt", "Portuguese"},
        {"es", "Spanish"},   {"sr", "SerboCroatian"}, {"af", "Afrikaans"},  {"ar", "Arabic"},
    };
    for (const auto& [code, name] : codes) EXPECT_EQ(Engine::LanguageNameForIsoCode(code), name) << code;
    // An unlisted or empty code gives the word Unknown and not an empty string.
    EXPECT_EQ(Engine::LanguageNameForIsoCode("qq"), "Unknown");
    EXPECT_EQ(Engine::LanguageNameForIsoCode(""), "Unknown");
}

// An empty LC_ALL counts as unset, so the search goes on to LC_MESSAGES. LC_ALL=C is a real value
// and ends the search, which gives en-US although LANG asks for Spanish. With nothing set the
// result is en-US as well.
TEST(LocaleTest, DesktopLocaleTakesLcAllThenLcMessagesThenLang) {
    struct Case {
        std::map<std::string, std::string> env;
        LocaleInfo expected;
    } cases[] = {
        {{{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "es_ES"}}, {"French", "fr-FR"}},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "de_DE"}, {"LANG", "es_ES"}}, {"German", "de-DE"}},
        {{{"LANG", "es_ES.UTF-8"}}, {"Spanish", "es-ES"}},
        {{{"LC_ALL", "C"}, {"LANG", "es_ES.UTF-8"}}, {"English", "en-US"}},
        {{}, {"English", "en-US"}},
    };
    for (const Case& c : cases) {
        // The lookup refers to the current case by reference, which holds because the locale
        // object ends with the same loop pass.
        Engine::DesktopLocale locale([&](const char* name) {
            auto it = c.env.find(name);
            return it == c.env.end() ? std::string() : it->second;
        });
        EXPECT_EQ(locale.Current(), c.expected);
        // The single-value getters must agree with the pair that Current() returns.
        EXPECT_EQ(locale.LanguageName(), c.expected.language);
        EXPECT_EQ(locale.CultureName(), c.expected.culture);
    }
}

TEST(LocaleTest, InstalledLocaleIsWhatThePlatformReports) {
    Engine::Platform::InstallLocale(std::make_unique<Engine::FixedLocale>(LocaleInfo{"Catalan", "ca-ES"}));
    EXPECT_EQ(Engine::Platform::DeviceLanguage(), "Catalan");
    EXPECT_EQ(Engine::Platform::CultureName(), "ca-ES");
    // Installing null takes the fixed locale out again. What is reported then depends on the
    // machine running the test, so only a non-empty name can be expected.
    Engine::Platform::InstallLocale(nullptr);
    EXPECT_FALSE(Engine::Platform::DeviceLanguage().empty());  // back to the desktop one
}

}  // namespace
