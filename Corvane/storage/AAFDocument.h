#pragma once
// One open AAF file: the container, this document's type tables, the
// meta-dictionary, the referenced-properties table and every object handed out.
#include "Corvane/storage/AAFValue.h"
#include "Corvane/storage/AUID.h"
#include "Corvane/storage/DiagnosticsSink.h"
#include "Corvane/storage/MetaDictionary.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class AAFObject;
class Mob;
class CompositionMob;
class MasterMob;
class SourceMob;

class AAFDocument {
public:
    // Opens the file at path; throws the container's CFBError. The sink may be null.
    static std::shared_ptr<AAFDocument> open(const std::string &path, std::shared_ptr<DiagnosticsSink> diagnostics);
    ~AAFDocument();
    AAFDocument(const AAFDocument &) = delete;
    AAFDocument &operator=(const AAFDocument &) = delete;

    // The path of the file that was opened.
    const std::string &url() const;
    const std::shared_ptr<DiagnosticsSink> &diagnostics() const;
    const std::optional<MetaDictionaryData> &metaDictionary() const;
    const std::vector<WeakRefPidPath> &referencedPropertiesTable() const;

    // Set by the parser front around the walk phases over the selected composition.
    bool sequenceWalkActive() const;
    void setSequenceWalkActive(bool active);
    const std::shared_ptr<CompositionMob> &selectedComposition() const;
    void setSelectedComposition(std::shared_ptr<CompositionMob> composition);

    // The object of a storage path, created once and cached; absent when no entry exists.
    std::shared_ptr<AAFObject> object(const std::string &path);
    std::shared_ptr<AAFObject> child(const AAFObject &parent, const std::string &name);

    // The mobs of the content storage of exactly that class, in stored order.
    std::vector<std::shared_ptr<CompositionMob>> compositionMobs();
    std::vector<std::shared_ptr<MasterMob>> masterMobs();
    std::vector<std::shared_ptr<SourceMob>> sourceMobs();
    // The mob with that MobID (any mob class); a later duplicate wins.
    std::shared_ptr<Mob> mob(const MobID &mobID);

    // The target of a weak reference, or absent.
    std::shared_ptr<AAFObject> resolve(const WeakRefKey &key);
    // The object holding the path's last property, or absent.
    std::shared_ptr<AAFObject> object(const WeakRefPidPath &pidPath);
    // The element of the container's collection pid whose key equals the weak key.
    std::shared_ptr<AAFObject> strongRefElement(const WeakRefKey::Key &key, AAFObject &container,
                                                std::optional<std::uint16_t> pid);
    // The name of the parameter definition with that AUID, or absent.
    std::optional<std::string> parameterDefName(const AUID &auid);

    struct Impl;
    Impl &impl() { return *impl_; }

private:
    explicit AAFDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace corvane
