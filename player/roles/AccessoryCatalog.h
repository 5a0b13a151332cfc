// AccessoryCatalog: the accessory table the record's statuses and bonuses are indexed by (the
// screens module's AccessoriesService implements it). Index 0 is the built-in "no accessory": an
// entry without bonuses, or none at all (nullptr). Fallback: only that one, as nullptr.
#pragma once

#include <vector>

namespace Wispmarsh {

class AccessorieMasterData;

class AccessoryCatalog {
public:
    virtual ~AccessoryCatalog() = default;

    virtual std::vector<const AccessorieMasterData*> AccessoryTable() { return {nullptr}; }
};

}  // namespace Wispmarsh
