#pragma once
// Every diagnostic and finding code the library and the report write, each
// spelled once. The texts are stored in parsed documents and shown in
// reports, so a text never changes once written; a new code is added here
// and to `all` below.
//
// A code is a layer word, a dot and a name. The constants are character
// arrays so that they stand wherever a literal stood: as a `std::string`, a
// `const char *` or a `std::string_view`.
#include <array>
#include <string_view>

namespace corvane::diagnostic_codes {

// Checks of the file itself.
inline constexpr char fileTooShort[] = "file.too_short";
inline constexpr char fileSignatureInvalid[] = "file.signature_invalid";
inline constexpr char fileShrankWhileRead[] = "file.shrank_while_read";

// The compound-file container.
inline constexpr char containerByteOrderUnsupported[] = "container.byte_order_unsupported";
inline constexpr char containerSectorSizeUnsupported[] = "container.sector_size_unsupported";
inline constexpr char containerMiniSectorSizeUnsupported[] = "container.mini_sector_size_unsupported";
inline constexpr char containerFatTruncated[] = "container.fat_truncated";
inline constexpr char containerDirectoryTruncated[] = "container.directory_truncated";
inline constexpr char containerDirectoryEmpty[] = "container.directory_empty";
inline constexpr char containerChainTruncated[] = "container.chain_truncated";
inline constexpr char containerChainCycle[] = "container.chain_cycle";
inline constexpr char containerStreamSizeClamped[] = "container.stream_size_clamped";
inline constexpr char containerSiblingWalksExhausted[] = "container.sibling_walks_exhausted";
inline constexpr char containerEntryShared[] = "container.entry_shared";

// Property streams.
inline constexpr char propertyStreamTruncated[] = "property.stream_truncated";
inline constexpr char propertyFormatUnsupported[] = "property.format_unsupported";
inline constexpr char propertyStreamUnreadable[] = "property.stream_unreadable";
inline constexpr char propertyPidRepeated[] = "property.pid_repeated";

// The meta-dictionary and the object model.
inline constexpr char dictionaryDefinitionUnreadable[] = "dictionary.definition_unreadable";
inline constexpr char objectClassIdUnreadable[] = "object.class_id_unreadable";

// Summaries of failed property streams, and the composition walk.
inline constexpr char headerRequiredObjectUnreadable[] = "header.required_object_unreadable";
inline constexpr char sequenceNoneFound[] = "sequence.none_found";
inline constexpr char sequenceAmbiguousTopLevel[] = "sequence.ambiguous_top_level";
inline constexpr char sequenceDepthExceeded[] = "sequence.depth_exceeded";
inline constexpr char sequenceRequiredObjectUnreadable[] = "sequence.required_object_unreadable";

// Sources and references.
inline constexpr char sourceDescriptionMissing[] = "source.description_missing";
inline constexpr char sourceDescriptionUnreadable[] = "source.description_unreadable";
inline constexpr char sourceReferenceUnresolved[] = "source.reference_unresolved";
inline constexpr char sourceChainTooLong[] = "source.chain_too_long";
inline constexpr char referenceMobUnresolved[] = "reference.mob_unresolved";
inline constexpr char referenceSlotUnresolved[] = "reference.slot_unresolved";

// The note that a code's cap was reached.
inline constexpr char diagnosticsOverflow[] = "diagnostics.overflow";

// MXF reading.
inline constexpr char mxfDescriptorNestingCapped[] = "mxf.descriptor_nesting_capped";
inline constexpr char mxfEssenceCut[] = "mxf.essence_cut";
inline constexpr char mxfLocalSetEntryCut[] = "mxf.local_set_entry_cut";

// Findings about linked and embedded media.
inline constexpr char mediaNotFound[] = "media.not_found";
inline constexpr char mediaUnreadable[] = "media.unreadable";
inline constexpr char mediaAmbiguous[] = "media.ambiguous";
inline constexpr char mediaUncheckable[] = "media.uncheckable";
inline constexpr char mediaNoLocation[] = "media.no_location";
inline constexpr char mediaEssenceEmpty[] = "media.essence_empty";
inline constexpr char mediaEssenceShort[] = "media.essence_short";
inline constexpr char mediaTruncated[] = "media.truncated";
inline constexpr char mediaShorterThanDeclared[] = "media.shorter_than_declared";

// Findings about what could not be read.
inline constexpr char readLimitation[] = "read.limitation";
inline constexpr char walkerError[] = "walker.error";

// Why a report became a Recovery Report.
inline constexpr char recoveryEmptyFile[] = "recovery.empty_file";
inline constexpr char recoveryTruncated[] = "recovery.truncated";
inline constexpr char recoveryContainerInvalid[] = "recovery.container_invalid";
inline constexpr char recoveryRequiredObjectUnreadable[] = "recovery.required_object_unreadable";
inline constexpr char recoveryNoSequence[] = "recovery.no_sequence";
inline constexpr char recoveryAmbiguousSequence[] = "recovery.ambiguous_sequence";
inline constexpr char recoveryUnsupportedRepresentation[] = "recovery.unsupported_representation";

// Every code above, once each, in the order above.
inline constexpr auto all = std::to_array<std::string_view>({
    fileTooShort,
    fileSignatureInvalid,
    fileShrankWhileRead,
    containerByteOrderUnsupported,
    containerSectorSizeUnsupported,
    containerMiniSectorSizeUnsupported,
    containerFatTruncated,
    containerDirectoryTruncated,
    containerDirectoryEmpty,
    containerChainTruncated,
    containerChainCycle,
    containerStreamSizeClamped,
    containerSiblingWalksExhausted,
    containerEntryShared,
    propertyStreamTruncated,
    propertyFormatUnsupported,
    propertyStreamUnreadable,
    propertyPidRepeated,
    dictionaryDefinitionUnreadable,
    objectClassIdUnreadable,
    headerRequiredObjectUnreadable,
    sequenceNoneFound,
    sequenceAmbiguousTopLevel,
    sequenceDepthExceeded,
    sequenceRequiredObjectUnreadable,
    sourceDescriptionMissing,
    sourceDescriptionUnreadable,
    sourceReferenceUnresolved,
    sourceChainTooLong,
    referenceMobUnresolved,
    referenceSlotUnresolved,
    diagnosticsOverflow,
    mxfDescriptorNestingCapped,
    mxfEssenceCut,
    mxfLocalSetEntryCut,
    mediaNotFound,
    mediaUnreadable,
    mediaAmbiguous,
    mediaUncheckable,
    mediaNoLocation,
    mediaEssenceEmpty,
    mediaEssenceShort,
    mediaTruncated,
    mediaShorterThanDeclared,
    readLimitation,
    walkerError,
    recoveryEmptyFile,
    recoveryTruncated,
    recoveryContainerInvalid,
    recoveryRequiredObjectUnreadable,
    recoveryNoSequence,
    recoveryAmbiguousSequence,
    recoveryUnsupportedRepresentation,
});

} // namespace corvane::diagnostic_codes
