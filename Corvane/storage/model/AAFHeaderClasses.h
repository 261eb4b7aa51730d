#pragma once
// The root object, header, content storage, identifications, definitions,
// the dictionary, parameters, control points and tagged values.
#include "Corvane/storage/model/AAFObject.h"

namespace corvane {

class Mob;
class EssenceData;
class AAFHeader;
class AAFDictionary;
class ContentStorage;
class Identification;
class InterpolationDef;
class ControlPoint;

class AAFRootObject : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "AAFRootObject"; }
    std::shared_ptr<AAFHeader> header();
};

class AAFHeader : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "AAFHeader"; }
    std::shared_ptr<AAFDictionary> dictionary();
    std::shared_ptr<ContentStorage> content();
    std::vector<std::shared_ptr<Identification>> identifications();
    std::optional<AAFInstant> lastModified();
    std::optional<std::int64_t> objectModelVersion();
    std::optional<AUID> operationalPattern();
};

class ContentStorage : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "ContentStorage"; }
    // Computed on the first call (also when empty or after a failure), then kept.
    const std::vector<std::shared_ptr<Mob>> &mobs();
    const std::vector<std::shared_ptr<EssenceData>> &essenceData();

  private:
    std::optional<std::vector<std::shared_ptr<Mob>>> mobs_;
    std::optional<std::vector<std::shared_ptr<EssenceData>>> essenceData_;
};

class Identification : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "Identification"; }
    std::optional<std::string> companyName();
    std::optional<std::string> productName();
    std::optional<std::string> productVersionString();
    std::optional<AUID> productID();
    std::optional<AAFInstant> date();
    std::optional<std::string> platform();
    std::optional<AUID> generationAUID();
};

class DefinitionObject : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "DefinitionObject"; }
    virtual std::optional<std::string> name();
    // The name without a leading "DataDef_", else without "ContainerDef_".
    virtual std::optional<std::string> shortName();
};

class DataDef : public DefinitionObject {
  public:
    using DefinitionObject::DefinitionObject;
    const char *className() const override { return "DataDef"; }
};

class OperationDef : public DefinitionObject {
  public:
    using DefinitionObject::DefinitionObject;
    const char *className() const override { return "OperationDef"; }
};

class ParameterDef : public DefinitionObject {
  public:
    using DefinitionObject::DefinitionObject;
    const char *className() const override { return "ParameterDef"; }
};

class InterpolationDef : public DefinitionObject {
  public:
    using DefinitionObject::DefinitionObject;
    const char *className() const override { return "InterpolationDef"; }
};

class ContainerDef : public DefinitionObject {
  public:
    using DefinitionObject::DefinitionObject;
    const char *className() const override { return "ContainerDef"; }
};

class CodecDef : public DefinitionObject {
  public:
    using DefinitionObject::DefinitionObject;
    const char *className() const override { return "CodecDef"; }
};

class PluginDef : public DefinitionObject {
  public:
    using DefinitionObject::DefinitionObject;
    const char *className() const override { return "PluginDef"; }
};

class TaggedValueDef : public DefinitionObject {
  public:
    using DefinitionObject::DefinitionObject;
    const char *className() const override { return "TaggedValueDef"; }
};

class AAFDictionary : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "AAFDictionary"; }
};

class Parameter : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "Parameter"; }
};

class ConstantValue : public Parameter {
  public:
    using Parameter::Parameter;
    const char *className() const override { return "ConstantValue"; }
};

class VaryingValue : public Parameter {
  public:
    using Parameter::Parameter;
    const char *className() const override { return "VaryingValue"; }
    std::shared_ptr<InterpolationDef> interpolation();
    std::vector<std::shared_ptr<ControlPoint>> pointList();
};

class ControlPoint : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "ControlPoint"; }
    using AAFObject::value;
    // The stored value; an indirect value gives its inner value.
    std::optional<AAFValue> value();
    // (name, value) pairs of the extension property "ControlPointPointProperties".
    std::vector<std::pair<std::string, AAFValue>> pointProperties();
};

class TaggedValue : public AAFObject {
  public:
    using AAFObject::AAFObject;
    const char *className() const override { return "TaggedValue"; }
    using AAFObject::value;
    std::optional<std::string> name();
    // The stored value; an indirect value gives its inner value.
    std::optional<AAFValue> value();
};

} // namespace corvane
