#pragma once
// The whole class hierarchy of the object model.
#include "Corvane/storage/model/AAFComponents.h"
#include "Corvane/storage/model/AAFDescriptors.h"
#include "Corvane/storage/model/AAFHeaderClasses.h"
#include "Corvane/storage/model/AAFMobs.h"
#include "Corvane/storage/model/AAFObject.h"

#include <typeinfo>

namespace corvane {

// True when the object's class is exactly T (not a subclass).
template <typename T> bool isExactly(const AAFObject &object) {
    return typeid(object) == typeid(T);
}
template <typename T> bool isExactly(const std::shared_ptr<AAFObject> &object) {
    return object && isExactly<T>(*object);
}

} // namespace corvane
