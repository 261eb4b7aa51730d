#pragma once
// One open AAF file: the container, this document's type tables, the
// meta-dictionary, the referenced-properties table and every object handed out.
#include "Corvane/storage/base/AUID.h"
#include "Corvane/storage/base/DiagnosticsSink.h"
#include "Corvane/storage/model/MetaDictionary.h"
#include "Corvane/storage/types/AAFValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class AAFObject;
class CFBStream;
class CompoundFile;
struct DirEntry;
struct PlainComponent;
struct PropertyCatalog;
struct PropertyStreamContents;
struct PropertyStreamNotes;
struct TypedefRegistry;
class Mob;
class CompositionMob;
class MasterMob;
class SourceMob;

class AAFDocument {
  public:
    // Opens the file at path; throws the container's CFBError. The sink may be null.
    static std::shared_ptr<AAFDocument> open(const std::string &path,
                                             std::shared_ptr<DiagnosticsSink> diagnostics);
    // The document over an opened container; builds this document's type tables,
    // reads the meta-dictionary and the referenced-properties table. Never throws.
    static std::shared_ptr<AAFDocument> create(std::string url, std::shared_ptr<CompoundFile> compoundFile,
                                               std::shared_ptr<DiagnosticsSink> diagnostics);
    ~AAFDocument();
    AAFDocument(const AAFDocument &) = delete;
    AAFDocument &operator=(const AAFDocument &) = delete;

    // The path of the file that was opened.
    const std::string &url() const;
    const std::shared_ptr<DiagnosticsSink> &diagnostics() const;
    const std::optional<MetaDictionaryData> &metaDictionary() const;
    const std::vector<WeakRefPidPath> &referencedPropertiesTable() const;
    const CompoundFile &compoundFile() const;
    const TypedefRegistry &typedefRegistry() const;
    const PropertyCatalog &propertyCatalog() const;
    PropertyCatalog &propertyCatalog();
    void setMetaDictionary(std::optional<MetaDictionaryData> metaDictionary);

    // Set by the parser front around the walk phases over the selected composition.
    bool sequenceWalkActive() const;
    void setSequenceWalkActive(bool active);
    const std::shared_ptr<CompositionMob> &selectedComposition() const;
    void setSelectedComposition(std::shared_ptr<CompositionMob> composition);

    // The object of a storage path, created once and cached; absent when no entry exists.
    std::shared_ptr<AAFObject> object(const std::string &path);
    std::shared_ptr<AAFObject> child(const AAFObject &parent, std::string_view name);
    // Whether child(parent, name) would give an object made as the class
    // `classAUID` is made, told from the storage's class id without creating
    // the object. Absent when that takes creating it: no such child, or a
    // class id that cannot be read.
    std::optional<bool> childIsMadeAs(const AAFObject &parent, std::string_view name,
                                      const AUID &classAUID) const;
    // The element `ref` of `parent`'s collection `collection` read as a
    // plain component, without creating its object: only a storage that has
    // no object yet, made as a source clip or a filler, whose properties
    // stream lies whole in the mini stream, decodes with nothing to report
    // and names no other storage.
    // Absent for anything else; the caller then creates the object, which
    // reads the storage and reports what there is to report, as always.
    std::optional<PlainComponent> plainComponent(const AAFObject &parent, std::string_view collection,
                                                 const AAFRef &ref);
    // Creates and caches the object of a storage. A directory entry that
    // already has an object (a damaged tree reaching it by a second path)
    // gives that same object. `pathFindsEntry` as AAFObject::setStorageEntry takes it.
    std::shared_ptr<AAFObject> instantiateObject(std::string path, const DirEntry &entry,
                                                 bool pathFindsEntry = false);

    // Drops the objects that only this document's cache still holds, with
    // their loaded properties, and returns how many; asked for again, they are
    // made anew from the file. A walk calls it between phases, where it keeps
    // no pointers to objects it does not hold: the live objects stay one per
    // directory entry. Objects whose properties failed to load are kept, so
    // that a failure is counted once however often it is met.
    // The mapped file's pages those objects were read from are let go too,
    // in a file larger than `pagesHeldThroughWalkBytes`, once the objects
    // released since that was last done, and the plain components read (see
    // plainComponent), number `objectsPerPageRelease`: letting them go after
    // every phase made the pages every phase reads (the directory's start,
    // the allocation tables, the mini stream's) fault in again each time.
    // A smaller file's pages stay mapped until the walk's end: there they
    // come to a few megabytes at most. A larger file's pages held through
    // the walk would add the whole file to the read's peak (a 54 MB
    // turnover's report peaked at 2x its size with them, 1.55x without);
    // letting them go costs the walk some 500 page faults more there.
    std::size_t releaseUnusedObjects();
    static constexpr std::size_t objectsPerPageRelease = 16384;
    static constexpr std::uint64_t pagesHeldThroughWalkBytes = std::uint64_t{16} << 20;
    // Lets go of the mapped file's pages now (a walk's end).
    void releaseFilePages();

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

    // The "properties" stream of an object; throws CFBError notFound or
    // notAStream with the stream path.
    CFBStream openPropertiesStream(const AAFObject &object) const;
    // The decoded property stream at a full stream path ("/MetaDictionary-1/properties");
    // throws CFBError notFound or notAStream, or the stream decoder's error.
    // `notes`, when given, receives what decoding met (see PropertyStreamNotes).
    PropertyStreamContents propertyRecords(const std::string &streamPath,
                                           PropertyStreamNotes *notes = nullptr) const;
    // Reads "/referenced properties" into the table and the meta-dictionary's map.
    void loadReferencedProperties();

    struct Impl;
    Impl &impl() { return *impl_; }

  private:
    explicit AAFDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace corvane
