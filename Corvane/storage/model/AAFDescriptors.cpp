/*
 * Reads the properties of essence descriptors and locators through the helpers inherited from
 * `AAFObject`, one property id for each accessor. Nothing is cached in the descriptor classes, and
 * most results are optional, so an unreadable value stays distinct from zero.
 */
#include "Corvane/storage/model/AAFDescriptors.h"

#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/types/PropertyCatalog.h"

namespace corvane {

std::vector<std::shared_ptr<Locator>> EssenceDescriptor::locators() {
    return vectorObjects<Locator>(property_ids::EssenceDescriptorLocator);
}

// Falls back to 0, unlike the sample rate below, so a missing length looks like an empty one.
std::int64_t FileDescriptor::length() {
    return integerProperty(property_ids::FileDescriptorLength).value_or(0);
}
std::optional<aafv::Rational> FileDescriptor::sampleRate() {
    return propertyAs<aafv::Rational>(property_ids::FileDescriptorSampleRate);
}

std::optional<AUID> DigitalImageDescriptor::compression() {
    return propertyAs<AUID>(property_ids::DigitalImageDescriptorCompression);
}
std::optional<std::int64_t> DigitalImageDescriptor::storedHeight() {
    return integerProperty(property_ids::DigitalImageDescriptorStoredHeight);
}
std::optional<std::int64_t> DigitalImageDescriptor::storedWidth() {
    return integerProperty(property_ids::DigitalImageDescriptorStoredWidth);
}
std::optional<aafv::Rational> DigitalImageDescriptor::imageAspectRatio() {
    return propertyAs<aafv::Rational>(property_ids::DigitalImageDescriptorImageAspectRatio);
}

std::optional<std::uint32_t> SoundDescriptor::channels() {
    return propertyAs<std::uint32_t>(property_ids::SoundDescriptorChannels);
}
std::optional<std::uint32_t> SoundDescriptor::quantizationBits() {
    return propertyAs<std::uint32_t>(property_ids::SoundDescriptorQuantizationBits);
}

// Typed by the base class, so descriptors that are not a `FileDescriptor` fit in the result too.
std::vector<std::shared_ptr<EssenceDescriptor>> MultipleDescriptor::fileDescriptors() {
    return vectorObjects<EssenceDescriptor>(property_ids::MultipleDescriptorFileDescriptors);
}

// Uses the network locator's property id for every kind of locator, since no subclass overrides
// it.
std::optional<std::string> Locator::urlString() {
    return stringProperty(property_ids::NetworkLocatorURLString);
}

} // namespace corvane
