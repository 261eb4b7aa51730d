// The object base: lazy loading, failure scopes and caching of failed
// streams, the reference accessors and single-pid reads.
#include "Corvane/storage/base/CorvaneLog.h"
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFClasses.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "support/AafWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace corvane;
using namespace velloc::test;

namespace {

std::shared_ptr<AAFDocument> openBytes(const Bytes &bytes) {
    auto sink = std::make_shared<DiagnosticsSink>();
    return AAFDocument::create("memory.aaf", CompoundFile::openBytes(bytes, sink), sink);
}

// Counts the "property decode failed" lines of the library log.
class DecodeFailureLog {
  public:
    DecodeFailureLog() {
        previous_ = setLogHandler([this](const LogLine &line) {
            if (line.category == "Objects" &&
                line.message.find("property decode failed") != std::string::npos)
                ++count;
        });
    }
    ~DecodeFailureLog() { setLogHandler(previous_); }
    int count = 0;

  private:
    LogHandler previous_;
};

// A composition with one slot whose segment is a Filler without a properties stream.
struct BrokenComponentFile {
    AafFileBuilder b;
    AafObject mob, slot, filler;
    BrokenComponentFile() {
        mob = b.addCompositionMob(testMobID(1), "Edit", usage::topLevel());
        slot = b.addSlot(mob, 1);
        filler = b.setSegment(slot, "Filler", 4);
        filler.omitPropertiesStream();
    }
};

} // namespace

TEST(AAFObject, ComponentFailureOutsideTheWalkIsRetriedAndLogged) {
    BrokenComponentFile f;
    auto doc = openBytes(f.b.bytes());
    auto segment = doc->compositionMobs().at(0)->slots().at(0)->segment();
    ASSERT_TRUE(segment);
    DecodeFailureLog log;
    EXPECT_EQ(segment->length(), 0);
    EXPECT_FALSE(segment->hasLoadedProperties());
    EXPECT_EQ(segment->length(), 0);
    EXPECT_EQ(log.count, 2);

    const auto &entries = doc->diagnostics()->entries();
    ASSERT_EQ(entries.size(), 1u);
    std::string path = f.filler.path();
    EXPECT_EQ(entries[0].code, "property.stream_unreadable");
    EXPECT_EQ(entries[0].layer, "object");
    EXPECT_EQ(entries[0].at, path);
    EXPECT_EQ(entries[0].message, "Path not found: " + path + "/properties");
    EXPECT_EQ(entries[0].detail,
              (DiagnosticDetail{{"class", "Filler"}, {"error", "Path not found: " + path + "/properties"}}));
    EXPECT_EQ(doc->diagnostics()->ledger().walkComponentCount, 0);
}

TEST(AAFObject, ComponentFailureDuringTheWalkIsRecordedOnceAndCachedEmpty) {
    BrokenComponentFile f;
    auto doc = openBytes(f.b.bytes());
    auto composition = doc->compositionMobs().at(0);
    doc->setSelectedComposition(composition);
    doc->setSequenceWalkActive(true);
    auto segment = composition->slots().at(0)->segment();
    DecodeFailureLog log;
    EXPECT_EQ(segment->length(), 0);
    EXPECT_TRUE(segment->hasLoadedProperties());
    EXPECT_TRUE(segment->properties().empty());
    EXPECT_EQ(log.count, 1);
    const auto &ledger = doc->diagnostics()->ledger();
    EXPECT_EQ(ledger.walkComponentCount, 1);
    EXPECT_EQ(ledger.walkComponentPaths, std::vector<std::string>{f.filler.path()});
    EXPECT_EQ(ledger.walkComponentCodes, std::vector<std::string>{"property.stream_unreadable"});
}

TEST(AAFObject, HeaderAndOtherObjectsAreCachedEmptyAtOnce) {
    AafFileBuilder b;
    b.header.setPropertiesStream({0x4C, 0x01}); // too short for its header
    b.header.addStorage("Odd", testAUID(3)).omitPropertiesStream();
    auto doc = openBytes(b.bytes());
    auto header = doc->object("/Header-2");
    auto odd = doc->object("/Header-2/Odd");
    ASSERT_TRUE(header && odd);
    EXPECT_TRUE(header->properties().empty());
    EXPECT_TRUE(odd->properties().empty());
    EXPECT_TRUE(header->hasLoadedProperties());
    EXPECT_TRUE(odd->hasLoadedProperties());
    EXPECT_EQ(doc->diagnostics()->ledger().headerCodes,
              std::vector<std::string>{"property.stream_truncated"});
    const auto &e = doc->diagnostics()->entries().at(0);
    EXPECT_EQ(e.message, "property stream truncated: needed 4 bytes, have 2");
    EXPECT_EQ(e.detail, (DiagnosticDetail{{"needed", "4"}, {"available", "2"}, {"class", "AAFHeader"}}));
    // Without a header the mob lists are empty.
    EXPECT_TRUE(doc->compositionMobs().empty());
}

TEST(AAFObject, FailureScopesFollowTheSelectedCompositionAndTheWalk) {
    AafFileBuilder b;
    auto edit = b.addCompositionMob(testMobID(1), "Edit");
    auto editSlot = b.addSlot(edit, 1);
    auto other = b.addCompositionMob(testMobID(2), "Other");
    auto otherSlot = b.addSlot(other, 1);
    auto doc = openBytes(b.bytes());
    auto mobs = doc->compositionMobs();
    doc->setSelectedComposition(mobs[0]);
    auto selectedSlot = mobs[0]->slots().at(0);
    auto foreignSlot = mobs[1]->slots().at(0);
    EXPECT_EQ(selectedSlot->failureScope(true), PropertyFailureScope::selectedSlot);
    EXPECT_EQ(selectedSlot->failureScope(false), PropertyFailureScope::otherMobOrSlot);
    EXPECT_EQ(foreignSlot->failureScope(true), PropertyFailureScope::otherMobOrSlot);
    EXPECT_EQ(mobs[0]->failureScope(true), PropertyFailureScope::selectedComposition);
    EXPECT_EQ(mobs[0]->failureScope(false), PropertyFailureScope::otherMobOrSlot);
    EXPECT_EQ(mobs[1]->failureScope(true), PropertyFailureScope::otherMobOrSlot);
    EXPECT_EQ(doc->object("/Header-2")->failureScope(true), PropertyFailureScope::header);
    EXPECT_EQ(doc->object("/Header-2/Content-3b03")->failureScope(true), PropertyFailureScope::other);
    (void)editSlot;
    (void)otherSlot;
}

TEST(AAFObject, SelectedSlotFailingDuringTheWalkFeedsTheLedger) {
    AafFileBuilder b;
    auto edit = b.addCompositionMob(testMobID(1), "Edit");
    b.addSlot(edit, 1);
    auto broken = b.addSlot(edit, 2);
    broken.setPropertiesStream({0x4D, 0x01, 0x00, 0x00}); // wrong byte order
    auto doc = openBytes(b.bytes());
    auto composition = doc->compositionMobs().at(0);
    doc->setSelectedComposition(composition);
    // Listing the slots before the walk loads the composition, not the slots.
    auto slots = composition->slots();
    ASSERT_EQ(slots.size(), 2u);
    doc->setSequenceWalkActive(true);
    EXPECT_EQ(slots[1]->slotID(), 0u);
    doc->setSequenceWalkActive(false);
    const auto &ledger = doc->diagnostics()->ledger();
    EXPECT_EQ(ledger.selectedSlotCount, 1);
    EXPECT_EQ(ledger.selectedSlotCodes, std::vector<std::string>{"property.format_unsupported"});
    EXPECT_EQ(doc->diagnostics()->entries().at(0).message,
              "property stream has unexpected byte_order=0x4d; only little-endian (0x4c) is supported");
}

TEST(AAFObject, VectorAccessorsCountEveryStoredElement) {
    AafFileBuilder b;
    auto mob = b.addCompositionMob(testMobID(1), "Edit");
    auto seq = b.setSegment(b.addSlot(mob, 1), "Sequence", 0);
    for (int i = 0; i < 3; ++i)
        seq.append(0x1001, "Components-1001", "Filler").setInt64(0x0202, 10 + i);
    // Four elements, the second of which has no storage.
    seq.setIndexStream(0x1001, vectorIndexBytes({0, 9, 1, 2}));
    auto doc = openBytes(b.bytes());
    auto sequence = objectAs<Sequence>(doc->compositionMobs().at(0)->slots().at(0)->segment());
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->strongRefObjects(0x1001).size(), 3u);
    std::vector<std::size_t> indices;
    for (const auto &[i, object] : sequence->strongRefVector(0x1001))
        indices.push_back(i);
    EXPECT_EQ(indices, (std::vector<std::size_t>{0, 2, 3}));
    auto components = sequence->indexedComponents();
    ASSERT_EQ(components.size(), 3u);
    EXPECT_EQ(components[1].first, 2u);
    EXPECT_EQ(components[1].second->length(), 11);
    EXPECT_TRUE(sequence->strongRefSet(0x1001).empty());
    // The content storage's Mobs are a set: the vector accessor gives nothing.
    auto content = doc->object("/Header-2/Content-3b03");
    EXPECT_TRUE(content->strongRefVector(0x1901).empty());
    EXPECT_EQ(content->strongRefSet(0x1901).size(), 1u);
}

TEST(AAFObject, SinglePidReadsDoNotLoadTheDictionary) {
    AafFileBuilder b;
    b.addCompositionMob(testMobID(1), "Edit", usage::subClip());
    auto doc = openBytes(b.bytes());
    auto mob = doc->object("/Header-2/Content-3b03/Mobs-1901{0}");
    ASSERT_TRUE(mob);
    auto name = mob->value(0x4402);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->get<aafv::UTF16String>()->text, "Edit");
    EXPECT_EQ(objectAs<Mob>(mob)->usageCode(), "Usage_SubClip");
    EXPECT_FALSE(mob->hasLoadedProperties());
    EXPECT_FALSE(mob->value(0x7777));
    EXPECT_EQ(objectAs<Mob>(mob)->name(), "Edit");
    EXPECT_TRUE(mob->hasLoadedProperties());
}

// Releasing unused objects drops only what nobody holds: held objects keep
// their identity and properties, dropped ones come back equal from the file,
// and an object whose properties failed to load during the walk is kept, so
// that its failure is not counted a second time.
TEST(AAFObject, ReleasingUnusedObjectsKeepsHeldAndFailedOnes) {
    BrokenComponentFile f;
    AafObject second = f.b.addSlot(f.mob, 2);
    f.b.setSegment(second, "Filler", 9);
    auto doc = openBytes(f.b.bytes());
    auto composition = doc->compositionMobs().at(0);
    doc->setSelectedComposition(composition);
    doc->setSequenceWalkActive(true);

    auto slots = composition->slots();
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0]->segment()->length(), 0); // fails: no properties stream
    EXPECT_EQ(slots[1]->segment()->length(), 9);

    EXPECT_GT(doc->releaseUnusedObjects(), 0u);
    // The slots are held here: the same objects, still loaded.
    EXPECT_EQ(composition->slots().at(1), slots[1]);
    EXPECT_TRUE(slots[1]->hasLoadedProperties());
    // The good segment was dropped and is read again from the file.
    auto again = slots[1]->segment();
    EXPECT_FALSE(again->hasLoadedProperties());
    EXPECT_EQ(again->length(), 9);
    // The failed segment was kept: meeting it again records nothing new.
    auto failed = slots[0]->segment();
    EXPECT_TRUE(failed->hasLoadedProperties());
    EXPECT_EQ(failed->length(), 0);
    EXPECT_EQ(doc->diagnostics()->ledger().walkComponentCount, 1);
    EXPECT_EQ(doc->diagnostics()->entries().size(), 1u);
}

// Release after release, with holders dropped and taken in changing
// patterns, kept objects move down over released ones: every path must
// still give the one live object of its storage, a held object stays the
// same object with its properties, and a released one comes back from
// the file, unloaded but equal.
TEST(AAFObject, RepeatedReleasesKeepOneLiveObjectPerStorage) {
    AafFileBuilder b;
    auto mob = b.addCompositionMob(testMobID(1), "Edit");
    auto seq = b.setSegment(b.addSlot(mob, 1), "Sequence", 0);
    constexpr std::size_t count = 9;
    for (std::size_t i = 0; i < count; ++i)
        seq.append(0x1001, "Components-1001", "Filler").setInt64(0x0202, static_cast<std::int64_t>(10 + i));
    auto doc = openBytes(b.bytes());
    auto sequence = objectAs<Sequence>(doc->compositionMobs().at(0)->slots().at(0)->segment());
    ASSERT_TRUE(sequence);

    // Which components stay held through each release.
    const std::vector<std::vector<bool>> rounds = {
        {true, false, true, false, true, false, true, false, true},
        {false, false, false, false, false, false, false, false, true},
        {false, true, true, true, false, false, true, false, false},
        {true, true, true, true, true, true, true, true, true},
        {false, false, false, false, false, false, false, false, false},
    };
    std::vector<std::shared_ptr<Component>> held(count);
    for (const auto &pattern : rounds) {
        SCOPED_TRACE(::testing::PrintToString(pattern));
        auto components = sequence->indexedComponents();
        ASSERT_EQ(components.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto &component = components[i].second;
            if (held[i]) {
                EXPECT_EQ(component, held[i]);
                EXPECT_TRUE(component->hasLoadedProperties());
            }
            EXPECT_EQ(component->length(), static_cast<std::int64_t>(10 + i));
            held[i] = pattern[i] ? component : nullptr;
        }
        components.clear();
        doc->releaseUnusedObjects();
        for (std::size_t i = 0; i < count; ++i) {
            const std::string path = sequence->storagePath() + "/Components-1001{" + std::to_string(i) + "}";
            auto again = doc->object(path);
            ASSERT_TRUE(again);
            if (held[i]) {
                EXPECT_EQ(again, held[i]);
            } else {
                EXPECT_FALSE(again->hasLoadedProperties());
                EXPECT_EQ(doc->object(path), again);
            }
        }
    }
    EXPECT_TRUE(doc->diagnostics()->entries().empty());
}

// A sequence whose dictionary is released after its components were gone
// through keeps its identity; its length and kind are then read alone, and
// a whole read brings the same dictionary back. A dictionary whose load had
// something to report, or that failed, is kept, so nothing is reported twice.
TEST(AAFObject, ReleasedPropertiesAreReadAgainOnDemand) {
    AafFileBuilder b;
    const AUID sound = testAUID(0x51);
    b.addDataDef(sound, "DataDef_Sound");
    auto mob = b.addCompositionMob(testMobID(1), "Edit");
    auto seq = b.setSegment(b.addSlot(mob, 1), "Sequence", 30);
    b.refer(seq, 0x0201, b.dataDefTag, sound);
    for (int i = 0; i < 3; ++i)
        seq.append(0x1001, "Components-1001", "Filler").setInt64(0x0202, 10);
    auto odd = b.header.addStorage("Odd", classID("MasterMob"));
    odd.setPropertiesStream(propertyStreamBytes(
        {{0x4402, form::data, enc::string("Old")}, {0x4402, form::data, enc::string("New")}}));
    BrokenComponentFile broken;
    auto doc = openBytes(b.bytes());

    auto sequence = objectAs<Sequence>(doc->compositionMobs().at(0)->slots().at(0)->segment());
    ASSERT_TRUE(sequence);
    const PropertyDictionary loaded = sequence->properties();
    EXPECT_EQ(sequence->components().size(), 3u);
    EXPECT_TRUE(sequence->releaseProperties());
    EXPECT_FALSE(sequence->hasLoadedProperties());
    EXPECT_EQ(doc->compositionMobs().at(0)->slots().at(0)->segment(), sequence);
    EXPECT_EQ(sequence->length(), 30);
    auto definition = sequence->dataDefinition();
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->name(), "DataDef_Sound");
    EXPECT_FALSE(sequence->hasLoadedProperties());
    EXPECT_EQ(sequence->components().size(), 3u);
    EXPECT_TRUE(sequence->hasLoadedProperties());
    EXPECT_EQ(sequence->properties(), loaded);
    EXPECT_TRUE(doc->diagnostics()->entries().empty());
    // Never loaded: nothing to release.
    auto component = sequence->components().at(0);
    EXPECT_FALSE(component->hasLoadedProperties());
    EXPECT_FALSE(component->releaseProperties());

    auto repeated = doc->object(odd.path());
    ASSERT_TRUE(repeated);
    repeated->properties();
    EXPECT_FALSE(repeated->releaseProperties());
    EXPECT_TRUE(repeated->hasLoadedProperties());
    EXPECT_EQ(doc->diagnostics()->entries().size(), 1u);

    auto brokenDoc = openBytes(broken.b.bytes());
    auto composition = brokenDoc->compositionMobs().at(0);
    brokenDoc->setSelectedComposition(composition);
    brokenDoc->setSequenceWalkActive(true);
    auto failed = composition->slots().at(0)->segment();
    EXPECT_EQ(failed->length(), 0);
    EXPECT_FALSE(failed->releaseProperties());
    EXPECT_TRUE(failed->holdsEmptyProperties());
}

// A pid stored twice has one value, the last entry's, whether the object is
// first read by one pid or as a whole, and the repeat is recorded.
TEST(AAFObject, RepeatedPidHasOneAnswerWhicheverReadComesFirst) {
    for (bool wholeFirst : {false, true}) {
        SCOPED_TRACE(wholeFirst ? "whole stream first" : "single pid first");
        AafFileBuilder b;
        auto mob = b.header.addStorage("Odd", classID("MasterMob"));
        mob.setPropertiesStream(propertyStreamBytes({{0x4402, form::data, enc::string("Old")},
                                                     {0x4408, form::data, enc::auid(usage::subClip())},
                                                     {0x4402, form::data, enc::string("New")}}));
        auto doc = openBytes(b.bytes());
        auto object = objectAs<Mob>(doc->object(mob.path()));
        ASSERT_TRUE(object);
        if (wholeFirst) {
            EXPECT_EQ(object->name(), "New");
        }
        EXPECT_EQ(object->value(0x4402), AAFValue(aafv::UTF16String{"New"}));
        EXPECT_EQ(object->name(), "New");

        const auto &entries = doc->diagnostics()->entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].code, "property.pid_repeated");
        EXPECT_EQ(entries[0].layer, "object");
        EXPECT_EQ(entries[0].at, mob.path());
        EXPECT_EQ(entries[0].message,
                  "property stream repeats pid 0x4402 (2 entries); the last entry is used");
        EXPECT_EQ(entries[0].detail, (DiagnosticDetail{{"class", "MasterMob"}, {"pids", "0x4402"}}));
    }
}

// A collection whose index stream cannot be read, or an element or a single
// reference whose storage is missing, loses objects: each loss is recorded
// as an unreadable stream of the referring object.
TEST(AAFObject, LostReferencesAreRecordedAsDamage) {
    struct Case {
        const char *name;
        // Damages the sequence (or, for a single reference, its slot).
        std::function<void(AafObject &sequence, AafObject &slot)> damage;
        std::string at;      // below the sequence's storage (the slot's for "/Nowhere")
        std::string message; // "{at}" stands for the full place
        std::size_t components;
    };
    const std::vector<Case> cases = {
        {"index missing", [](AafObject &seq, AafObject &) { seq.omitIndexStream(0x1001); },
         "/Components-1001 index", "index stream of property 0x1001 could not be read: Path not found: {at}",
         0},
        {"index cut short",
         [](AafObject &seq, AafObject &) {
             Bytes index = vectorIndexBytes({0, 1});
             index.resize(14);
             seq.setIndexStream(0x1001, index);
         },
         "/Components-1001 index",
         "index stream of property 0x1001 could not be read: property stream truncated: needed 16 bytes, "
         "have 14",
         0},
        {"element storage missing",
         [](AafObject &seq, AafObject &) {
             seq.setIndexStream(0x1001, vectorIndexBytes({0, 7, 1}));
         },
         "/Components-1001{7}", "referenced storage could not be reached: {at}", 2},
        {"single reference missing",
         [](AafObject &, AafObject &slot) { slot.set(0x4803, enc::string("Nowhere"), form::strongRef); },
         "/Nowhere", "referenced storage could not be reached: {at}", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AafFileBuilder b;
        auto mob = b.addCompositionMob(testMobID(1), "Edit", usage::topLevel());
        auto slot = b.addSlot(mob, 1);
        auto seq = b.setSegment(slot, "Sequence", 0);
        seq.append(0x1001, "Components-1001", "Filler").setInt64(0x0202, 1);
        seq.append(0x1001, "Components-1001", "Filler").setInt64(0x0202, 2);
        c.damage(seq, slot);
        auto doc = openBytes(b.bytes());
        auto composition = doc->compositionMobs().at(0);
        doc->setSelectedComposition(composition);
        doc->setSequenceWalkActive(true);
        auto segment = composition->slots().at(0)->segment();
        auto sequence = objectAs<Sequence>(segment);
        EXPECT_EQ(sequence ? sequence->components().size() : 0u, c.components);
        doc->setSequenceWalkActive(false);

        std::string owner = c.at == "/Nowhere" ? slot.path() : seq.path();
        std::string at = owner + c.at;
        std::string message = c.message;
        if (auto p = message.find("{at}"); p != std::string::npos)
            message.replace(p, 4, at);
        const auto &entries = doc->diagnostics()->entries();
        auto found = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.at == at; });
        ASSERT_NE(found, entries.end());
        EXPECT_EQ(found->code, "property.stream_unreadable");
        EXPECT_EQ(found->layer, "object");
        EXPECT_EQ(found->message, message);
        EXPECT_EQ(found->detail.at("class"), c.at == "/Nowhere" ? "TimelineMobSlot" : "Sequence");
        // The loss counts once for its object in the walk's ledger, however
        // often the reference was followed.
        if (sequence)
            sequence->components();
        const auto &ledger = doc->diagnostics()->ledger();
        if (c.at == "/Nowhere") {
            EXPECT_EQ(ledger.selectedSlotCount, 1);
            EXPECT_EQ(ledger.selectedSlotPaths, std::vector<std::string>{slot.path()});
        } else {
            EXPECT_EQ(ledger.walkComponentCount, 1);
            EXPECT_EQ(ledger.walkComponentPaths, std::vector<std::string>{seq.path()});
        }
    }
}

// The composition's slots behind a damaged index: the composition read
// before the walk records the loss; following the slots during the walk
// feeds the ledger, so the sequence summary names the composition.
TEST(AAFObject, SelectedCompositionLosingItsSlotsIsSummarised) {
    AafFileBuilder b;
    auto mob = b.addCompositionMob(testMobID(1), "Edit", usage::topLevel());
    b.addSlot(mob, 1);
    b.addSlot(mob, 2);
    mob.omitIndexStream(0x4403);
    auto doc = openBytes(b.bytes());
    auto composition = doc->compositionMobs().at(0);
    EXPECT_TRUE(composition->slots().empty());
    doc->setSelectedComposition(composition);
    doc->setSequenceWalkActive(true);
    EXPECT_TRUE(composition->slots().empty());
    doc->setSequenceWalkActive(false);
    auto &sink = *doc->diagnostics();
    EXPECT_EQ(sink.ledger().selectedCompositionCode, "property.stream_unreadable");
    sink.summarizeLedger(mob.path());
    const auto &last = sink.entries().back();
    EXPECT_EQ(last.code, "sequence.required_object_unreadable");
    EXPECT_EQ(last.detail.at("paths"), mob.path());
    EXPECT_NE(std::find_if(sink.entries().begin(), sink.entries().end(),
                           [&](const auto &e) { return e.at == mob.path() + "/Slots-4403 index"; }),
              sink.entries().end());
}
