// The online module's part of start-up: its component types (the server connection, the rewarded
// video ads, the leaderboards and settings screens and their choosers), the roles it answers for
// the shell and the player record (the server connection, the ads, the record requests,
// leaderboard freshness), the
// record the connectors send on a planned disconnect, and the connectors' log going to the game's.
#pragma once

namespace Wispmarsh {

void RegisterOnlineTypes();
// Only the screens' component types, for programs and tests that show the game tree without a
// server connection (the boot scene's connection service then stays the shell's stand-in).
void RegisterOnlineScreenTypes();
// Only the rewarded video ads' component types (AdService, its adapter, the house ad screen).
void RegisterAdsTypes();
// The Ads role as AdService answers it (what RegisterOnlineTypes registers).
class Ads;
Ads& AdServiceAds();

}  // namespace Wispmarsh
