#include "Corvane/storage/types/AAFValue.h"

#include <algorithm>

namespace corvane {

// The collection's name + "{" + the local key in lowercase hex + "}".
ElementStorageName::ElementStorageName(std::string_view collection, const AAFRef &ref) {
    char tail[10];
    char *p = tail + sizeof tail;
    if (ref.localKey) {
        std::uint32_t key = *ref.localKey;
        *--p = '}';
        do { // least significant digit first
            *--p = "0123456789abcdef"[key & 0xF];
            key >>= 4;
        } while (key != 0);
        *--p = '{';
    }
    const std::size_t tailSize = static_cast<std::size_t>(tail + sizeof tail - p);
    if (collection.size() + tailSize > sizeof inPlace_) {
        long_.reserve(collection.size() + tailSize);
        long_.append(collection).append(p, tailSize);
        return;
    }
    std::copy(collection.begin(), collection.end(), inPlace_);
    std::copy(p, p + tailSize, inPlace_ + collection.size());
    size_ = collection.size() + tailSize;
}

} // namespace corvane
