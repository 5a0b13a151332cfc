// AdsChoice: which ads layer the program plays rewarded videos through. By default a window gets
// the house ads (the game's own clip, HouseAdsPackage.h) and a headless program none, so the
// headless demo, the bot and the sim never meet an offer; --ads house|none overrides that.
//
//   ParseAdsOptions(args, error);   // takes "--ads X" out of args
//   InstallAdsLayer(windowed);      // before the boot scene is loaded
#pragma once

#include <string>
#include <vector>

namespace Wispmarsh {

enum class AdsLayer { Automatic, House, None };

bool ParseAdsOptions(std::vector<std::string>& args, std::string& error);
std::string AdsOptionsHelp();
AdsLayer ChosenAdsLayer();
void SetChosenAdsLayer(AdsLayer layer);

// Installs the ads package factory for the choice; Automatic means house ads when windowed.
void InstallAdsLayer(bool windowed);

}  // namespace Wispmarsh
