#include "Corvane/storage/model/AAFDescriptors.h"

#include "Corvane/storage/model/AAFClasses.h"

namespace corvane {

std::vector<std::shared_ptr<Locator>> EssenceDescriptor::locators() {
    return vectorObjects<Locator>(0x2F01);
}

std::int64_t FileDescriptor::length() {
    return integerProperty(0x3002).value_or(0);
}
std::optional<aafv::Rational> FileDescriptor::sampleRate() {
    return propertyAs<aafv::Rational>(0x3001);
}

std::optional<AUID> DigitalImageDescriptor::compression() {
    return propertyAs<AUID>(0x3201);
}
std::optional<std::int64_t> DigitalImageDescriptor::storedHeight() {
    return integerProperty(0x3202);
}
std::optional<std::int64_t> DigitalImageDescriptor::storedWidth() {
    return integerProperty(0x3203);
}
std::optional<aafv::Rational> DigitalImageDescriptor::imageAspectRatio() {
    return propertyAs<aafv::Rational>(0x320E);
}

std::optional<std::uint32_t> SoundDescriptor::channels() {
    return propertyAs<std::uint32_t>(0x3D07);
}
std::optional<std::uint32_t> SoundDescriptor::quantizationBits() {
    return propertyAs<std::uint32_t>(0x3D01);
}

std::vector<std::shared_ptr<EssenceDescriptor>> MultipleDescriptor::fileDescriptors() {
    return vectorObjects<EssenceDescriptor>(0x3F01);
}

std::optional<std::string> Locator::urlString() {
    return stringProperty(0x4001);
}

} // namespace corvane
