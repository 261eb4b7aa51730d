#pragma once
// Files whose object model is shaped to make a reader repeat work: small
// inputs that cost much when every reference is followed as it is stored.
#include "Corvane/storage/base/Bytes.h"

#include <cstdint>

namespace velloc::test {

// A meta-dictionary with one class definition of 16 property definitions,
// whose ClassDefinitions set index names that one element `repeats` times
// (24 bytes per repeat: 100000 repeats make a file of about 2.4 MB).
corvane::Bytes classDefinitionsNamingOneElement(std::uint32_t repeats);

// A meta-dictionary of `classes` class definitions, each the parent of the
// next, the first a subclass of SoundDescriptor (8000 classes make a file of
// about 3.4 MB).
corvane::Bytes classChainFile(std::uint32_t classes);

} // namespace velloc::test
