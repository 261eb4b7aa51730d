/*
 * Produces AAF files whose meta-dictionary makes a reader repeat work, one by repeating an index
 * entry and one by a long parent chain. Each function fills its own AafFileBuilder and returns the
 * finished bytes.
 */
#include "support/HostileModelShapes.h"

#include "Corvane/storage/model/AAFClassRegistry.h"
#include "support/AafWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace velloc::test {

corvane::Bytes classDefinitionsNamingOneElement(std::uint32_t repeats) {
    AafFileBuilder b;
    const AUID classID = testAUID(0xC1A55);
    auto cls = b.writer.addClassDefinition(classID, "Repeated");
    for (std::uint16_t i = 0; i < 16; ++i)
        b.writer.addPropertyDefinition(cls, testAUID(0xD000 + i), "Extension" + std::to_string(i),
                                       static_cast<std::uint16_t>(0xFF00 + i), typedefID("01010700"));
    // Every entry of the set index: local key 0, the class's own AUID.
    std::vector<std::pair<std::uint32_t, Bytes>> entries(repeats, {0, enc::auid(classID)});
    // The class is stored once by addClassDefinition; the repetition exists in this index stream
    // alone.
    b.writer.metaDictionary().setIndexStream(0x0003, setIndexBytes(entries, 16));
    return b.bytes();
}

corvane::Bytes classChainFile(std::uint32_t classes) {
    AafFileBuilder b;
    // Moves on to each new id after its definition is added: with 3 classes, 0xC0000002 has parent
    // 0xC0000001, which has parent 0xC0000000.
    std::optional<AUID> parent = corvane::builtinClassID("SoundDescriptor");
    for (std::uint32_t i = 0; i < classes; ++i) {
        const AUID id = testAUID(0xC0000000u + i);
        b.writer.addClassDefinition(id, "Chained" + std::to_string(i), parent);
        parent = id;
    }
    return b.bytes();
}

} // namespace velloc::test
