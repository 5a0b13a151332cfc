// RankingListLayoutUtil: the layout settings of a ranking list's content node - the space between
// entries and the left and top padding. The list places its entries by hand from these (there is
// no automatic layout); they are read once, when the list is first measured.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class RankingListLayoutUtil : public Engine::Behaviour<RankingListLayoutUtil> {
public:
    float spacing = 8;
    float paddingLeft = 0;
    float paddingTop = 8;

    static void Describe(Engine::TypeBuilder<RankingListLayoutUtil>& t) {
        t.Field("spacing", &RankingListLayoutUtil::spacing)
            .Field("paddingLeft", &RankingListLayoutUtil::paddingLeft)
            .Field("paddingTop", &RankingListLayoutUtil::paddingTop);
    }
};

}  // namespace Wispmarsh
