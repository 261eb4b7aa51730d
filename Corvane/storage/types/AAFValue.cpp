/*
 * Builds an element's storage name from its collection's name and local key, in the fixed buffer
 * if it fits, otherwise in a string.
 */
#include "Corvane/storage/types/AAFValue.h"

#include "Corvane/storage/cfb/ElementNames.h"

#include <algorithm>

namespace corvane {

// The collection's name, then "{<local key>}" as an element's name ends.
ElementStorageName::ElementStorageName(std::string_view collection, const AAFRef &ref) {
    char tail[kElementKeyTextSize];
    const std::size_t tailSize = ref.localKey ? writeElementKey(*ref.localKey, tail) : 0;
    // No terminator is stored, so exactly 64 characters still fit; past that, size_ stays 0 and
    // view() picks the non-empty long_.
    if (collection.size() + tailSize > sizeof inPlace_) {
        long_.reserve(collection.size() + tailSize);
        long_.append(collection).append(tail, tailSize);
        return;
    }
    std::copy(collection.begin(), collection.end(), inPlace_);
    std::copy(tail, tail + tailSize, inPlace_ + collection.size());
    size_ = collection.size() + tailSize;
}

} // namespace corvane
