// SpiderSelection: hands the record's selected spider type to the run's stats (the gameplay
// module's SpiderService implements it). Fallback: nothing.
#pragma once

#include "net/Vantorel.Wispmarsh.Common/Enums.h"

namespace Wispmarsh {

class SpiderSelection {
public:
    using SpiderType = Vantorel::Wispmarsh::Common::Enums::SpiderType;
    virtual ~SpiderSelection() = default;

    virtual void SetSelectedSpider(SpiderType) {}
};

}  // namespace Wispmarsh
