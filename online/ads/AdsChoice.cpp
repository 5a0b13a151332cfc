/*
 * Keeps the choice of ads layer in one process-wide variable, which the command line or
 * SetChosenAdsLayer writes. InstallAdsLayer reads it once to set the package factory, so a choice
 * made later has no effect until it is called again.
 */
#include "online/ads/AdsChoice.h"

#include <memory>

#include "online/ads/AdsPackage.h"
#include "online/ads/HouseAdsPackage.h"

namespace Wispmarsh {

namespace {

AdsLayer g_choice = AdsLayer::Automatic;

}  // namespace

// Other arguments are gathered in rest, and args is replaced only on success, so an error leaves
// it as it was. The last option wins: "--ads house --ads=none" ends with None.
bool ParseAdsOptions(std::vector<std::string>& args, std::string& error) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string value;
        if (args[i] == "--ads") {
            if (i + 1 >= args.size()) {
                error = "--ads needs house or none";
                return false;
            }
            value = args[++i];
        } else if (args[i].rfind("--ads=", 0) == 0) {
            // The prefix "--ads=" is six characters long, so "--ads=none" gives "none". A bare
            // "--ads=" gives an empty value, which is refused below.
            value = args[i].substr(6);
        } else {
            rest.push_back(args[i]);
            continue;
        }
        if (value == "house") {
            g_choice = AdsLayer::House;
        } else if (value == "none") {
            g_choice = AdsLayer::None;
        } else {
            error = "--ads needs house or none, not \"" + value + "\"";
            return false;
        }
    }
    args = std::move(rest);
    return true;
}

std::string AdsOptionsHelp() {
    return "  --ads house|none    rewarded videos: the game's own clip, or none (default: house in a\n"
           "                      window, none headless)\n";
}

AdsLayer ChosenAdsLayer() {
    return g_choice;
}

void SetChosenAdsLayer(AdsLayer layer) {
    g_choice = layer;
}

void InstallAdsLayer(bool windowed) {
    // An explicit House holds without a window too; windowed matters only for Automatic.
    const bool house = g_choice == AdsLayer::House || (g_choice == AdsLayer::Automatic && windowed);
    if (house)
        AdsPackage::SetFactory([](Engine::Node& host) { return std::make_unique<HouseAdsPackage>(host); });
    else
        AdsPackage::SetFactory(nullptr);
}

}  // namespace Wispmarsh
