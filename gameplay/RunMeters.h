// RunMeters: what the in-run display shows of a run - the distance made and the two energy bars.
//
// Distance is counted along x from bufferDistance on and never goes down within a run. While the
// tutorial runs, the spider's progress is taken up by the tutorial offset, so the distance stays 0
// and afterwards counts from where the tutorial ended:
//
//   DistanceMeter meter;                      // reset at every run start
//   if (meter.Update(spiderX, bufferDistance, tutorialMode, data.distanceMade))
//       label = DistanceText(data.distanceMade);
//
// An energy bar is the letter "I" once per unit of energy, rounded to the nearest integer with halves
// to even (2.5 shows two letters, 3.5 four).
#pragma once

#include <string>

namespace Wispmarsh {

// Nearest integer, halves to the even neighbour; values beyond the int range are clamped.
int RoundHalfToEven(float value);

// buffer = "I" x RoundHalfToEven(energy) (nothing for zero or less); the buffer is reused.
void BuildEnergyBar(std::string& buffer, float energy);

// The distance as the display writes it: whole inches, "123''".
std::string DistanceText(float distance);

// The distance made itself lives in the run record (the end screen collects and clears it); the
// meter keeps the tutorial offset.
class DistanceMeter {
public:
    void Reset() { _tutorialDistance = 0; }
    // Raises distanceMade to the spider's distance when that is farther; true when it grew (the
    // label then needs the new text).
    bool Update(float spiderX, float bufferDistance, bool tutorialMode, float& distanceMade);
    float TutorialDistance() const { return _tutorialDistance; }

private:
    float _tutorialDistance = 0;
};

}  // namespace Wispmarsh
