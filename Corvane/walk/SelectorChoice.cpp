/*
 * Picks the segment a selector plays, together with its mute state and path element.
 * selectorSegment asks disableClipFlag for the flag: its presence alone switches from the selected
 * segment to the first alternate, while its value decides only the muting.
 */
#include "Corvane/walk/SelectorChoice.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/walk/WalkContext.h"
#include "Corvane/walk/WalkValues.h"

namespace corvane {

std::optional<std::int64_t> disableClipFlag(WalkContext &context, AAFObject &component) {
    for (const auto &attribute : context.componentAttributes(component)) {
        auto name = attribute->name();
        if (!name || name->empty() || *name != "_DISABLE_CLIP_FLAG")
            continue;
        // The first attribute of that name decides; later ones are not read.
        auto value = attribute->value();
        if (auto v = int64Value(value ? &*value : nullptr))
            return v;
        return 1;
    }
    return std::nullopt;
}

SelectorChoice selectorSegment(WalkContext &context, Selector &selector) {
    auto selected = std::dynamic_pointer_cast<Segment>(selector.strongRef(property_ids::SelectorSelected));
    std::vector<std::pair<std::size_t, std::shared_ptr<Segment>>> alternates;
    for (auto &[index, object] : selector.indexedStrongRefObjects(property_ids::SelectorAlternates))
        if (auto segment = std::dynamic_pointer_cast<Segment>(object))
            alternates.emplace_back(index, std::move(segment));
    auto flag = disableClipFlag(context, selector);
    if (!flag)
        return {selected, false, 0};
    if (alternates.empty())
        return {selected, *flag != 0, 0};
    // Element 0 stands for the selected segment, so alternates count from 1 by their stored index:
    // if index 0 holds no Segment and index 1 does, the element is 2.
    return {alternates.front().second, *flag != 0, static_cast<std::int64_t>(alternates.front().first) + 1};
}

} // namespace corvane
