#pragma once
// The file's identifications and header, and the sources it links to that
// no clip of the chosen composition plays.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/model/AAFObject.h"
#include "Corvane/storage/tree/AnyValue.h"
#include "Corvane/storage/types/AAFValue.h"
#include "Corvane/walk/WalkContext.h"
#include "Corvane/walk/WalkValues.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane {

class AAFDocument;
class EssenceDescriptor;
class FileDescriptor;
class Identification;

struct HeaderRecords {
    HeaderRecords() = delete;

    static std::vector<AnyDict> identificationRecords(AAFDocument &document);
    static AnyDict identificationRecord(Identification &identification);
    static std::optional<AnyDict> headerRecord(AAFDocument &document);
    static std::optional<std::string> isoDateString(const std::optional<AAFInstant> &date);
    static std::unordered_set<std::string> usedSourceMobHexes(const std::vector<AnyDict> &essences);
    // context: where the MobID hexes the walk made already are kept, or null.
    static std::vector<AnyDict> linkedSources(AAFDocument &document,
                                              const std::unordered_set<std::string> &usedSourceMobHexes,
                                              WalkContext *context = nullptr);
    static std::vector<std::shared_ptr<EssenceDescriptor>> descriptorList(FileDescriptor &descriptor);
    static std::string linkedSourceKind(const std::vector<std::shared_ptr<EssenceDescriptor>> &descriptors);
    static std::string containerName(EssenceDescriptor &descriptor);
    static std::optional<AnyDict>
    linkedVideoRecord(const std::vector<std::shared_ptr<EssenceDescriptor>> &descriptors);
};

} // namespace corvane
