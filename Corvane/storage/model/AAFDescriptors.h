/*
 * Declares the class tree for essence data, its descriptors and their locators. Properties are
 * read by accessors on the class that introduces them and reach the subclasses by inheritance, so
 * many classes add just a name. Each class inherits its parent's constructors, which is what lets
 * the registry's factories build all of them from the same path, id and document.
 */
#pragma once
// Essence data, essence descriptors and locators.
#include "Corvane/storage/model/AAFObject.h"

namespace corvane {

// Needed because `EssenceDescriptor::locators` names the class before its definition further down.
class Locator;

class EssenceData : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "EssenceData"; }
};

class EssenceDescriptor : public AAFObject {
  public:
    using AAFObject::AAFObject;
    // Each class overrides this; one that did not would report its parent's name. An object made
    // for a file's own subclass reports the known ancestor's name.
    const char *className() const override { return "EssenceDescriptor"; }
    virtual std::vector<std::shared_ptr<Locator>> locators();
};

class FileDescriptor : public EssenceDescriptor {
  public:
    using EssenceDescriptor::EssenceDescriptor;
    const char *className() const override { return "FileDescriptor"; }
    // Not optional, unlike the sample rate: 0 also stands for a length that could not be read.
    virtual std::int64_t length();
    virtual std::optional<aafv::Rational> sampleRate();
};

class DigitalImageDescriptor : public FileDescriptor {
  public:
    using FileDescriptor::FileDescriptor;
    const char *className() const override { return "DigitalImageDescriptor"; }
    virtual std::optional<AUID> compression();
    // Height and width are read separately, so one may be present without the other.
    virtual std::optional<std::int64_t> storedHeight();
    virtual std::optional<std::int64_t> storedWidth();
    virtual std::optional<aafv::Rational> imageAspectRatio();
};

class CDCIDescriptor : public DigitalImageDescriptor {
  public:
    using DigitalImageDescriptor::DigitalImageDescriptor;
    const char *className() const override { return "CDCIDescriptor"; }
};

class RGBADescriptor : public DigitalImageDescriptor {
  public:
    using DigitalImageDescriptor::DigitalImageDescriptor;
    const char *className() const override { return "RGBADescriptor"; }
};

// Not a `FileDescriptor`, so it has locators but neither length nor sample rate.
class TapeDescriptor : public EssenceDescriptor {
  public:
    using EssenceDescriptor::EssenceDescriptor;
    const char *className() const override { return "TapeDescriptor"; }
};

class SoundDescriptor : public FileDescriptor {
  public:
    using FileDescriptor::FileDescriptor;
    const char *className() const override { return "SoundDescriptor"; }
    virtual std::optional<std::uint32_t> channels();
    virtual std::optional<std::uint32_t> quantizationBits();
};

// Derives from `FileDescriptor` directly, as `AIFCDescriptor` does, so code that looks for a
// `SoundDescriptor` to get channels or bit depth will not match either.
class WAVEDescriptor : public FileDescriptor {
  public:
    using FileDescriptor::FileDescriptor;
    const char *className() const override { return "WAVEDescriptor"; }
};

class AIFCDescriptor : public FileDescriptor {
  public:
    using FileDescriptor::FileDescriptor;
    const char *className() const override { return "AIFCDescriptor"; }
};

class PCMDescriptor : public SoundDescriptor {
  public:
    using SoundDescriptor::SoundDescriptor;
    const char *className() const override { return "PCMDescriptor"; }
};

class DataEssenceDescriptor : public FileDescriptor {
  public:
    using FileDescriptor::FileDescriptor;
    const char *className() const override { return "DataEssenceDescriptor"; }
};

// Is a file descriptor itself, with its own length and sample rate beside those of the descriptors
// it holds.
class MultipleDescriptor : public FileDescriptor {
  public:
    using FileDescriptor::FileDescriptor;
    const char *className() const override { return "MultipleDescriptor"; }
    std::vector<std::shared_ptr<EssenceDescriptor>> fileDescriptors();
};

class PhysicalDescriptor : public EssenceDescriptor {
  public:
    using EssenceDescriptor::EssenceDescriptor;
    const char *className() const override { return "PhysicalDescriptor"; }
};

class ImportDescriptor : public PhysicalDescriptor {
  public:
    using PhysicalDescriptor::PhysicalDescriptor;
    const char *className() const override { return "ImportDescriptor"; }
};

class Locator : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "Locator"; }
    virtual std::optional<std::string> urlString();
};

class NetworkLocator : public Locator {
  public:
    using Locator::Locator;
    const char *className() const override { return "NetworkLocator"; }
};

// Inherits `urlString` and so answers from the same property as a `NetworkLocator`.
class TextLocator : public Locator {
  public:
    using Locator::Locator;
    const char *className() const override { return "TextLocator"; }
};

} // namespace corvane
