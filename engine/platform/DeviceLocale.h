// DeviceLocale: the device's language as its English name ("German") and its culture name ("de-DE").
//
// The language name is what the game uses as its language code and for its country guess, so the
// names are fixed (LanguageNameForIsoCode lists them); a language outside that list is "Unknown".
// The culture name is language[-Script][-TERRITORY] as BCP 47 writes it ("en-GB", "sr-Latn-RS").
//
// The desktop implementation reads the POSIX locale from LC_ALL, LC_MESSAGES, then LANG (the first
// that is set); "C", "POSIX" or nothing at all count as "en-US" / "English".
//
//   Engine::LocaleInfo info = Engine::ParseLocale("de_DE.UTF-8");  // {"German", "de-DE"}
#pragma once

#include <string>
#include <string_view>

#include "engine/platform/Folders.h"

namespace Engine {

struct LocaleInfo {
    std::string language;  // English name, "Unknown" if not one the game knows
    std::string culture;   // empty if the locale text was not understood
    bool operator==(const LocaleInfo&) const = default;
};

// Parses a POSIX locale name: language[_territory][.codeset][@modifier] (also accepts "-" for "_").
LocaleInfo ParseLocale(std::string_view posixLocale);

// ISO 639-1 code (lower case; a few old and 639-2 aliases too) -> English name, or "Unknown".
std::string_view LanguageNameForIsoCode(std::string_view code);

class DeviceLocale {
public:
    virtual ~DeviceLocale() = default;
    virtual std::string LanguageName() const = 0;
    virtual std::string CultureName() const = 0;
};

class DesktopLocale final : public DeviceLocale {
public:
    explicit DesktopLocale(EnvironmentLookup env = SystemEnvironment());
    std::string LanguageName() const override;
    std::string CultureName() const override;
    LocaleInfo Current() const;

private:
    EnvironmentLookup _env;
};

// A locale that never changes: tests, and a command-line override.
class FixedLocale final : public DeviceLocale {
public:
    explicit FixedLocale(LocaleInfo info) : _info(std::move(info)) {}
    std::string LanguageName() const override { return _info.language; }
    std::string CultureName() const override { return _info.culture; }

private:
    LocaleInfo _info;
};

}  // namespace Engine
