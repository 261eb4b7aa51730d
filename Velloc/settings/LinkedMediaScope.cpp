#include "Velloc/settings/LinkedMediaScope.h"

#include "platform/DefaultsStore.h"

#include <string>

namespace velloc {

bool readLinkedMediaFolderOnly() {
    auto store = DefaultsStore::open(std::string(applicationGroupDefaultsDomain));
    if (!store)
        return true;
    const std::string key(linkedMediaFolderOnlyKey);
    if (!store->value(key))
        return true;
    // A value that is not a Boolean reads as false, as any non-true switch.
    return store->boolValue(key).value_or(false);
}

} // namespace velloc
