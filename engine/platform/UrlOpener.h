// UrlOpener: opens an address in the browser or the store.
//
// Only http, https and market (the store's own scheme) addresses are opened; anything else is
// refused with a warning, as are addresses with control characters or over kMaxUrlLength.
// The desktop implementation has no store, so "market://details?id=X" becomes the store's web page.
// It starts the launcher (xdg-open by default) directly with an argument vector - no shell ever
// sees the address - in its own process group with stdin from /dev/null, and does not wait for it.
// A launcher that cannot be started gives false and a warning.
//
//   Engine::Platform::OpenUrl("https://example.org/privacy");
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

inline constexpr std::size_t kMaxUrlLength = 8192;

// True if the address may be opened; otherwise false with the reason in `reason`.
bool IsAllowedUrl(std::string_view url, std::string& reason);

// The address a desktop browser can show for `url` (market addresses become store web pages).
std::string DesktopAddressFor(std::string_view url);

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Returns true once the address was handed to the browser or store.
    virtual bool Open(std::string_view url) = 0;
};

class DesktopUrlOpener final : public UrlOpener {
public:
    // `launcher` is the program and its leading arguments; the address is appended as the last one.
    explicit DesktopUrlOpener(std::vector<std::string> launcher = {"xdg-open"});
    bool Open(std::string_view url) override;

private:
    std::vector<std::string> _launcher;
};

}  // namespace Engine
