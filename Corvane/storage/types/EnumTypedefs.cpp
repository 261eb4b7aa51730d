/*
 * Builds the table of built-in enumerations and decodes stored bytes against it. Two constant
 * arrays, one of enumerations and one of their values, are joined by code into EnumTypedef objects
 * the first time enumTypedefs is called. decodeEnumValue doesn't search that table itself: the
 * caller passes the EnumTypedef that applies, and the function looks the byte up in its elements.
 * A value without a label is a normal result, while a wrong length is an error.
 */
#include "Corvane/storage/types/EnumTypedefs.h"

#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/types/Typedefs.h"

#include <array>
#include <string_view>

namespace corvane {

namespace {

// A row of kEnumerations. That array's size is written out, so adding a row means raising 28 as
// well, or the code won't compile. Raising the number without adding a row leaves a zeroed entry
// whose null typeName would reach a std::string constructor in buildEnumTypedefs.
struct EnumName {
    // Ties the row to its values in kEnumElements and is also the input from which typedefAUID
    // makes the enumeration's AUID. The codes have gaps, for example from 0x0201010f to 0x02010120
    // and from 0x02010128 to 0x0201012a, so a code can't serve as an index into the array.
    std::uint32_t code;
    // Becomes EnumTypedef::typeName, which decodeEnumValue copies into each labelled or unlabelled
    // result and into its length error.
    const char *typeName;
};

// A row of kEnumElements, one value of one enumeration. The rows are matched by code alone: the
// comment lines between the groups have no effect, and a row whose code isn't in kEnumerations is
// left out without any error.
struct EnumElement {
    std::uint32_t code;
    // Has the key type of EnumTypedef::elements, so no conversion is needed. Since the decoder
    // reads a single unsigned byte, only 0 to 255 can ever match; 255 is in use for UnknownSiting.
    // Values needn't be consecutive: EdgeType goes from 3 to 8.
    std::int64_t value;
    // Points to a string literal here; buildEnumTypedefs copies the text into the map, so the
    // finished table doesn't refer back to this array.
    const char *label;
};

// The 28 built-in enumerations, in the order the typedef registry enters them.
constexpr std::array<EnumName, 28> kEnumerations{{
    {0x02010101, "ProductReleaseType"},
    {0x02010102, "TapeFormatType"},
    {0x02010103, "VideoSignalType"},
    {0x02010104, "TapeCaseType"},
    {0x02010105, "ColorSitingType"},
    {0x02010106, "EditHintType"},
    {0x02010107, "FadeType"},
    {0x02010108, "LayoutType"},
    {0x02010109, "TCSource"},
    {0x0201010a, "PulldownDirectionType"},
    {0x0201010b, "PulldownKindType"},
    {0x0201010c, "EdgeType"},
    {0x0201010d, "FilmType"},
    {0x0201010e, "RGBAComponentKind"},
    {0x0201010f, "ReferenceType"},
    {0x02010120, "AlphaTransparencyType"},
    {0x02010121, "FieldNumber"},
    {0x02010122, "ElectroSpatialFormulation"},
    {0x02010123, "EmphasisType"},
    {0x02010124, "AuxBitsModeType"},
    {0x02010125, "ChannelStatusModeType"},
    {0x02010126, "UserDataModeType"},
    {0x02010127, "SignalStandardType"},
    {0x02010128, "ScanningDirectionType"},
    {0x0201012a, "ContentScanningType"},
    {0x0201012b, "TitleAlignmentType"},
    {0x0201012c, "AVCContentScanningType"},
    {0x0201012d, "MPEG4VisualCodedContentType"},
}};

// Their values and labels, grouped by enumeration in the same order, values
// ascending within each.
constexpr EnumElement kEnumElements[] = {
    // ProductReleaseType
    {0x02010101, 0, "VersionUnknown"},
    {0x02010101, 1, "VersionReleased"},
    {0x02010101, 2, "VersionDebug"},
    {0x02010101, 3, "VersionPatched"},
    {0x02010101, 4, "VersionBeta"},
    {0x02010101, 5, "VersionPrivateBuild"},
    // TapeFormatType
    {0x02010102, 0, "TapeFormatNull"},
    {0x02010102, 1, "BetacamFormat"},
    {0x02010102, 2, "BetacamSPFormat"},
    {0x02010102, 3, "VHSFormat"},
    {0x02010102, 4, "SVHSFormat"},
    {0x02010102, 5, "8mmFormat"},
    {0x02010102, 6, "Hi8Format"},
    // VideoSignalType
    {0x02010103, 0, "VideoSignalNull"},
    {0x02010103, 1, "NTSCSignal"},
    {0x02010103, 2, "PALSignal"},
    // TapeCaseType
    {0x02010104, 0, "TapeCaseNull"},
    {0x02010104, 1, "ThreeFourthInchVideoTape"},
    {0x02010104, 2, "VHSVideoTape"},
    {0x02010104, 3, "8mmVideoTape"},
    {0x02010104, 4, "BetacamVideoTape"},
    {0x02010104, 5, "CompactCassette"},
    {0x02010104, 6, "DATCartridge"},
    {0x02010104, 7, "NagraAudioTape"},
    // ColorSitingType
    {0x02010105, 0, "CoSiting"},
    {0x02010105, 1, "Averaging"},
    {0x02010105, 2, "ThreeTap"},
    {0x02010105, 3, "Quincunx"},
    {0x02010105, 4, "Rec601"},
    {0x02010105, 5, "LineAlternating"},
    {0x02010105, 6, "VerticalMidpoint"},
    {0x02010105, 255, "UnknownSiting"},
    // EditHintType
    {0x02010106, 0, "NoEditHint"},
    {0x02010106, 1, "Proportional"},
    {0x02010106, 2, "RelativeLeft"},
    {0x02010106, 3, "RelativeRight"},
    {0x02010106, 4, "RelativeFixed"},
    // FadeType
    {0x02010107, 0, "FadeNone"},
    {0x02010107, 1, "FadeLinearAmp"},
    {0x02010107, 2, "FadeLinearPower"},
    // LayoutType
    {0x02010108, 0, "FullFrame"},
    {0x02010108, 1, "SeparateFields"},
    {0x02010108, 2, "OneField"},
    {0x02010108, 3, "MixedFields"},
    {0x02010108, 4, "SegmentedFrame"},
    // TCSource
    {0x02010109, 0, "TimecodeLTC"},
    {0x02010109, 1, "TimecodeVITC"},
    // PulldownDirectionType
    {0x0201010a, 0, "TapeToFilmSpeed"},
    {0x0201010a, 1, "FilmToTapeSpeed"},
    // PulldownKindType
    {0x0201010b, 0, "TwoThreePD"},
    {0x0201010b, 1, "PALPD"},
    {0x0201010b, 2, "OneToOneNTSC"},
    {0x0201010b, 3, "OneToOnePAL"},
    {0x0201010b, 4, "VideoTapNTSC"},
    {0x0201010b, 5, "OneToOneHDSixty"},
    {0x0201010b, 6, "TwentyFourToSixtyPD"},
    {0x0201010b, 7, "TwoToOnePD"},
    // EdgeType
    {0x0201010c, 0, "EtNull"},
    {0x0201010c, 1, "EtKeycode"},
    {0x0201010c, 2, "EtEdgenum4"},
    {0x0201010c, 3, "EtEdgenum5"},
    {0x0201010c, 8, "EtHeaderSize"},
    // FilmType
    {0x0201010d, 0, "FtNull"},
    {0x0201010d, 1, "Ft35MM"},
    {0x0201010d, 2, "Ft16MM"},
    {0x0201010d, 3, "Ft8MM"},
    {0x0201010d, 4, "Ft65MM"},
    // RGBAComponentKind
    {0x0201010e, 0, "CompNull"},
    {0x0201010e, 48, "CompNone"},
    {0x0201010e, 65, "CompAlpha"},
    {0x0201010e, 66, "CompBlue"},
    {0x0201010e, 70, "CompFill"},
    {0x0201010e, 71, "CompGreen"},
    {0x0201010e, 80, "CompPalette"},
    {0x0201010e, 82, "CompRed"},
    {0x0201010e, 85, "CompColorDifferenceU"},
    {0x0201010e, 86, "CompColorDifferenceV"},
    {0x0201010e, 87, "CompComposite"},
    {0x0201010e, 88, "CompNonCoSitedLuma"},
    {0x0201010e, 89, "CompLuma"},
    {0x0201010e, 90, "CompDepth"},
    {0x0201010e, 97, "CompAlphaLSBs"},
    {0x0201010e, 98, "CompBlueLSBs"},
    {0x0201010e, 103, "CompGreenLSBs"},
    {0x0201010e, 114, "CompRedLSBs"},
    {0x0201010e, 117, "CompColorDifferenceULSBs"},
    {0x0201010e, 118, "CompColorDifferenceVLSBs"},
    {0x0201010e, 119, "CompCompositeLSBs"},
    {0x0201010e, 120, "CompNonCoSitedLumaLSBs"},
    {0x0201010e, 121, "CompLumaLSBs"},
    {0x0201010e, 122, "CompDepthLSBs"},
    {0x0201010e, 216, "CompColorX"},
    {0x0201010e, 217, "CompColorY"},
    {0x0201010e, 218, "CompColorZ"},
    // ReferenceType
    {0x0201010f, 0, "RefLimitMinimum"},
    {0x0201010f, 1, "RefLimitMaximum"},
    {0x0201010f, 2, "RefMinimum"},
    {0x0201010f, 3, "RefMaximum"},
    {0x0201010f, 4, "RefEnumvalue"},
    // AlphaTransparencyType
    {0x02010120, 0, "MinValueTransparent"},
    {0x02010120, 1, "MaxValueTransparent"},
    // FieldNumber
    {0x02010121, 0, "UnspecifiedField"},
    {0x02010121, 1, "FieldOne"},
    {0x02010121, 2, "FieldTwo"},
    // ElectroSpatialFormulation
    {0x02010122, 0, "ElectroSpatialFormulation_Default"},
    {0x02010122, 1, "ElectroSpatialFormulation_TwoChannelMode"},
    {0x02010122, 2, "ElectroSpatialFormulation_SingleChannelMode"},
    {0x02010122, 3, "ElectroSpatialFormulation_PrimarySecondaryMode"},
    {0x02010122, 4, "ElectroSpatialFormulation_StereophonicMode"},
    {0x02010122, 7, "ElectroSpatialFormulation_SingleChannelDoubleSamplingFrequencyMode"},
    {0x02010122, 8, "ElectroSpatialFormulation_StereoLeftChannelDoubleSamplingFrequencyMode"},
    {0x02010122, 9, "ElectroSpatialFormulation_StereoRightChannelDoubleSamplingFrequencyMode"},
    {0x02010122, 15, "ElectroSpatialFormulation_MultiChannelMode"},
    // EmphasisType
    {0x02010123, 0, "Emphasis_Unknown"},
    {0x02010123, 1, "Emphasis_Reserved0"},
    {0x02010123, 2, "Emphasis_Reserved1"},
    {0x02010123, 3, "Emphasis_Reserved2"},
    {0x02010123, 4, "Emphasis_None"},
    {0x02010123, 5, "Emphasis_Reserved3"},
    {0x02010123, 6, "Emphasis_15and50"},
    {0x02010123, 7, "Emphasis_ITU"},
    // AuxBitsModeType
    {0x02010124, 0, "AuxBitsMode_NotDefined"},
    {0x02010124, 1, "AuxBitsMode_MainAudioSampleData"},
    {0x02010124, 2, "AuxBitsMode_SingleCoordinationSignal"},
    {0x02010124, 3, "AuxBitsMode_UserDefined"},
    {0x02010124, 4, "AuxBitsMode_Reserved0"},
    {0x02010124, 5, "AuxBitsMode_Reserved1"},
    {0x02010124, 6, "AuxBitsMode_Reserved2"},
    {0x02010124, 7, "AuxBitsMode_Reserved3"},
    // ChannelStatusModeType
    {0x02010125, 0, "ChannelStatusMode_None"},
    {0x02010125, 1, "ChannelStatusMode_Minimum"},
    {0x02010125, 2, "ChannelStatusMode_Standard"},
    {0x02010125, 3, "ChannelStatusMode_Fixed"},
    {0x02010125, 4, "ChannelStatusMode_Stream"},
    {0x02010125, 5, "ChannelStatusMode_Essence"},
    // UserDataModeType
    {0x02010126, 0, "UserDataMode_NotDefined"},
    {0x02010126, 1, "UserDataMode_192BitBlockStructure"},
    {0x02010126, 2, "UserDataMode_AES18"},
    {0x02010126, 3, "UserDataMode_UserDefined"},
    {0x02010126, 4, "UserDataMode_IEC"},
    {0x02010126, 5, "UserDataMode_Metadata"},
    {0x02010126, 6, "UserDataMode_Reserved0"},
    {0x02010126, 7, "UserDataMode_Reserved1"},
    {0x02010126, 8, "UserDataMode_Reserved2"},
    {0x02010126, 9, "UserDataMode_Reserved3"},
    {0x02010126, 10, "UserDataMode_Reserved4"},
    {0x02010126, 11, "UserDataMode_Reserved5"},
    {0x02010126, 12, "UserDataMode_Reserved6"},
    {0x02010126, 13, "UserDataMode_Reserved7"},
    {0x02010126, 14, "UserDataMode_Reserved8"},
    {0x02010126, 15, "UserDataMode_Reserved9"},
    // SignalStandardType
    {0x02010127, 0, "SignalStandard_None"},
    {0x02010127, 1, "SignalStandard_ITU601"},
    {0x02010127, 2, "SignalStandard_ITU1358"},
    {0x02010127, 3, "SignalStandard_SMPTE347M"},
    {0x02010127, 4, "SignalStandard_SMPTE274M"},
    {0x02010127, 5, "SignalStandard_SMPTE296M"},
    {0x02010127, 6, "SignalStandard_SMPTE349M"},
    {0x02010127, 7, "SignalStandard_SMPTE428_1"},
    // ScanningDirectionType
    {0x02010128, 0, "ScanningDirection_LeftToRightTopToBottom"},
    {0x02010128, 1, "ScanningDirection_RightToLeftTopToBottom"},
    {0x02010128, 2, "ScanningDirection_LeftToRightBottomToTop"},
    {0x02010128, 3, "ScanningDirection_RightToLeftBottomToTop"},
    {0x02010128, 4, "ScanningDirection_TopToBottomLeftToRight"},
    {0x02010128, 5, "ScanningDirection_TopToBottomRightToLeft"},
    {0x02010128, 6, "ScanningDirection_BottomToTopLeftToRight"},
    {0x02010128, 7, "ScanningDirection_BottomToTopRightToLeft"},
    // ContentScanningType
    {0x0201012a, 0, "ContentScanning_NotKnown"},
    {0x0201012a, 1, "ContentScanning_Progressive"},
    {0x0201012a, 2, "ContentScanning_Interlace"},
    {0x0201012a, 3, "ContentScanning_Mixed"},
    // TitleAlignmentType
    {0x0201012b, 0, "TitleAlignment_Left"},
    {0x0201012b, 1, "TitleAlignment_Center"},
    {0x0201012b, 2, "TitleAlignment_Right"},
    // AVCContentScanningType
    {0x0201012c, 0, "AVCContentScanning_NotKnown"},
    {0x0201012c, 1, "AVCContentScanning_ProgressiveFramePicture"},
    {0x0201012c, 2, "AVCContentScanning_InterlaceFieldPicture"},
    {0x0201012c, 3, "AVCContentScanning_InterlaceFramePicture"},
    {0x0201012c, 4, "AVCContentScanning_Interlace_FrameFieldPicture"},
    // MPEG4VisualCodedContentType
    {0x0201012d, 0, "MPEG4VisualCodedContent_Unknown"},
    {0x0201012d, 1, "MPEG4VisualCodedContent_Progressive"},
    {0x0201012d, 2, "MPEG4VisualCodedContent_Interlaced"},
    {0x0201012d, 3, "MPEG4VisualCodedContent_Mixed"},
};

// Joins the two arrays by scanning all of kEnumElements once for each enumeration. That is more
// work than a single pass over the groups, but it happens once and doesn't depend on how the rows
// are ordered or grouped. The result follows the order of kEnumerations.
std::vector<EnumTypedef> buildEnumTypedefs() {
    std::vector<EnumTypedef> out;
    // The final size is known, so the vector allocates once and doesn't move finished entries
    // while it grows.
    out.reserve(kEnumerations.size());
    for (const auto &e : kEnumerations) {
        // The initialisers follow the member order of EnumTypedef: name, own AUID, base typedef,
        // elements. Swapping the two AUIDs would still compile, but decodeEnumValue would then see
        // a base other than aafUInt8 and return raw bytes. The map starts empty and is filled
        // below.
        EnumTypedef t{e.typeName, typedefAUID(e.code), typedef_ids::aafUInt8, {}};
        // For FadeType, code 0x02010107, this picks up three rows and gives {0: FadeNone, 1:
        // FadeLinearAmp, 2: FadeLinearPower}. emplace keeps the first entry for a key, so a second
        // row with the same code and value would be ignored. An enumeration without rows would
        // keep an empty map, and its values would decode without labels.
        for (const auto &el : kEnumElements)
            if (el.code == e.code)
                t.elements.emplace(el.value, el.label);
        // Moving hands over the strings and the map instead of copying them; t is not used again
        // in this pass.
        out.push_back(std::move(t));
    }
    return out;
}

} // namespace

const std::vector<EnumTypedef> &enumTypedefs() {
    // If building throws, for instance for lack of memory, the static stays uninitialised and the
    // next call tries again. Once built, the vector is const and never grows, so references to its
    // entries stay valid until static objects are destroyed at exit.
    static const std::vector<EnumTypedef> table = buildEnumTypedefs();
    return table;
}

AAFValue decodeEnumValue(ByteView bytes, const EnumTypedef &e) {
    // This test comes before the length check on purpose of order: with another base typedef one
    // byte is not the expected size, so input of whatever length, even empty, is copied into Raw
    // and doesn't throw.
    if (e.baseTypedef != typedef_ids::aafUInt8)
        return AAFValue(aafv::Raw{Bytes(bytes.begin(), bytes.end())});
    // Also guards the read below, which needs a byte at offset 0. Empty input for FadeType reports
    // expected 1, actual 0 and "Enum(FadeType)".
    if (bytes.size() != 1)
        throw AAFPropertyError::badLength(1, static_cast<std::int64_t>(bytes.size()),
                                          "Enum(" + e.typeName + ")");
    // Widened to the key type of the map. The byte 0xFF becomes 255, not -1, and so finds
    // UnknownSiting in ColorSitingType.
    std::int64_t v = u8(bytes, 0);
    // Starts without a label but with the number already stored, so an unknown value is still
    // kept: byte 9 for FadeType gives rawInt 9 and no label.
    aafv::EnumValue out{e.typeName, std::nullopt, v};
    // find leaves the shared table untouched and reports a missing value through end(), where at()
    // would throw. Byte 2 for FadeType finds "FadeLinearPower", which is copied into the result.
    if (auto it = e.elements.find(v); it != e.elements.end())
        out.label = it->second;
    return AAFValue(std::move(out));
}

} // namespace corvane
