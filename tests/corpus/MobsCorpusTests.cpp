// `corvane mobs` on every sample file, against a plain reading of the streams:
// the root's Header reference, the Header's Content reference, the Mobs set
// index, and each mob's MobID, Name and Slots index, read byte by byte here.
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/model/AAFClassRegistry.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

using namespace corvane;
using namespace velloc::test;

namespace {

// pid -> (stored form, value bytes) of a "properties" stream; absent when damaged.
using RawProperties = std::map<std::uint16_t, std::pair<std::uint16_t, Bytes>>;

// Joins the stream name to the storage path by hand for the root, since "/" plus "/properties"
// would look for "//properties".
std::optional<RawProperties> readProperties(const CompoundFile &file, const std::string &path) {
    auto entry = file.find(path == "/" ? "/properties" : path + "/properties");
    if (!entry || entry->objectType != CFBObjectType::stream)
        return std::nullopt;
    Bytes b = CFBStream(file, *entry).readAll();
    if (b.size() < 4 || b[0] != 0x4C)
        return std::nullopt;
    std::size_t n = b[2] | (b[3] << 8);
    // The entry table must be whole before it is indexed. Values start right behind it: with n = 3
    // the table fills bytes 4 to 21 and the first value begins at 22.
    if (b.size() < 4 + 6 * n)
        return std::nullopt;
    RawProperties out;
    std::size_t value = 4 + 6 * n;
    // Entries hold a length but no offset, so a value is found by adding up the lengths before it.
    // The table has to be walked in order, and value must advance for each entry.
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t e = 4 + 6 * i;
        std::uint16_t pid = b[e] | (b[e + 1] << 8), format = b[e + 2] | (b[e + 3] << 8);
        std::size_t length = b[e + 4] | (b[e + 5] << 8);
        // One value running past the end rejects the whole stream instead of returning the
        // properties read so far.
        if (value + length > b.size())
            return std::nullopt;
        // If a pid occurs twice, the later entry replaces the earlier one.
        out[pid] = {format, Bytes(b.begin() + static_cast<long>(value),
                                  b.begin() + static_cast<long>(value + length))};
        value += length;
    }
    return out;
}

// A root parent contributes nothing, so join("/", "x") gives "/x" and not "//x".
std::string join(const std::string &parent, const std::string &name) {
    return (parent == "/" ? "" : parent) + "/" + name;
}

// Decodes the value as UTF-16LE whatever its stored form says. Strong references and set names are
// read this way too, because their value is the name of a storage or index.
std::optional<std::string> text(const RawProperties &props, std::uint16_t pid) {
    auto it = props.find(pid);
    if (it == props.end())
        return std::nullopt;
    return decodeUTF16LE(it->second.second);
}

// A missing stream and an empty one look the same to the caller, which therefore checks the size
// before indexing.
Bytes readStream(const CompoundFile &file, const std::string &path) {
    auto entry = file.find(path);
    if (!entry || entry->objectType != CFBObjectType::stream)
        return {};
    return CFBStream(file, *entry).readAll();
}

std::string hexName(const std::string &name, std::uint32_t key) {
    // The longest result, "{ffffffff}", takes 11 bytes with its terminator, so 16 is enough. Key
    // 26 gives "{1a}": lower case, no leading zeros.
    char buf[16];
    std::snprintf(buf, sizeof buf, "{%x}", key);
    return name + buf;
}

struct PlainMob {
    std::string className, mobID, name;
    std::size_t slots = 0;
};

// Follows one reference after another from the root down to the set index. Any broken link before
// the index gives an empty list, which makes the test expect no output lines from the tool.
std::vector<PlainMob> plainMobs(const CompoundFile &file) {
    std::vector<PlainMob> out;
    auto root = readProperties(file, "/");
    if (!root || !text(*root, 0x0002))
        return out;
    std::string header = join("/", *text(*root, 0x0002));
    auto hp = readProperties(file, header);
    if (!hp || !text(*hp, 0x3B03))
        return out;
    std::string content = join(header, *text(*hp, 0x3B03));
    auto cp = readProperties(file, content);
    if (!cp || !text(*cp, 0x1901))
        return out;
    std::string mobsName = *text(*cp, 0x1901);
    Bytes index = readStream(file, join(content, mobsName + " index"));
    if (index.size() < 15)
        return out;
    // The top byte is widened to unsigned before the shift, because as an int a value of 0x80 or
    // more would be shifted into the sign bit.
    std::uint32_t n =
        index[0] | (index[1] << 8) | (index[2] << 16) | (static_cast<std::uint32_t>(index[3]) << 24);
    std::size_t keySize = index[14];
    for (std::uint32_t i = 0; i < n; ++i) {
        // An entry is 8 bytes plus its key, with the local key in the first four. With 32-byte
        // keys, entry 2 starts at 15 + 2 * 40 = 95.
        std::size_t e = 15 + i * (8 + keySize);
        // An index cut short ends the list at its last whole entry; mobs already read are kept.
        if (e + 8 + keySize > index.size())
            break;
        std::uint32_t key = index[e] | (index[e + 1] << 8) | (index[e + 2] << 16) |
                            (static_cast<std::uint32_t>(index[e + 3]) << 24);
        std::string path = join(content, hexName(mobsName, key));
        auto entry = file.find(path);
        if (!entry)
            continue;
        PlainMob mob;
        // The class comes from the storage's class ID, not from a property. An ID that matches no
        // built-in class leaves the name empty, and the check below drops the entry.
        for (const auto &c : builtinClasses())
            if (c.auid == entry->classID())
                mob.className = c.name;
        if (mob.className != "Mob" && mob.className != "CompositionMob" && mob.className != "MasterMob" &&
            mob.className != "SourceMob")
            continue; // not a mob of the object model
        auto mp = readProperties(file, path);
        if (!mp)
            continue;
        // A value of any other size leaves mobID empty, but the mob is still listed.
        if (auto it = mp->find(0x4401); it != mp->end() && it->second.second.size() == 32)
            mob.mobID = MobID::fromBytes(it->second.second).description();
        mob.name = text(*mp, 0x4402).value_or("");
        if (auto slots = text(*mp, 0x4403)) {
            Bytes si = readStream(file, join(path, *slots + " index"));
            if (si.size() >= 12) {
                std::uint32_t count =
                    si[0] | (si[1] << 8) | (si[2] << 16) | (static_cast<std::uint32_t>(si[3]) << 24);
                // Entry k ends at byte 16 + 4 * k, which must lie within the stream. With 20
                // bytes, entries 0 and 1 fit and entry 2, ending at 24, does not.
                for (std::uint32_t k = 0; k < count && 16 + 4 * k <= si.size(); ++k) {
                    std::uint32_t local = si[12 + 4 * k] | (si[13 + 4 * k] << 8) | (si[14 + 4 * k] << 16) |
                                          (static_cast<std::uint32_t>(si[15 + 4 * k]) << 24);
                    // A slot counts if its storage exists, so the total can be lower than the
                    // index claims.
                    if (file.find(join(path, hexName(*slots, local))))
                        ++mob.slots;
                }
            }
        }
        out.push_back(mob);
    }
    return out;
}

std::string runTool(const std::string &file, int &status) {
    std::string command = "'" + toolPath().string() + "' mobs '" + file + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    if (!pipe) {
        status = -1;
        return out;
    }
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
        out.append(buf.data(), n);
    // The status is the raw wait status from pclose, which is 0 when the command exited with code
    // 0.
    status = pclose(pipe);
    return out;
}

// Empty fields are kept, so a mob without a name still splits into the full number of columns:
// "a", tab, tab, "b" gives three fields.
std::vector<std::string> split(const std::string &line, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

} // namespace

TEST(MobsCorpus, EveryMobMatchesAPlainReadingOfTheStreams) {
    auto files = sampleAAFFiles();
    if (files.empty())
        GTEST_SKIP() << "no sample files";
    for (const auto &path : files) {
        SCOPED_TRACE(path.string());
        int status = 0;
        std::string output = runTool(path.string(), status);
        ASSERT_EQ(status, 0);
        std::vector<PlainMob> expected;
        try {
            // A file that throws here keeps an empty expectation: the tool must still have exited
            // with 0 and must print no mobs.
            expected = plainMobs(*CompoundFile::open(path));
        } catch (const std::exception &) {
        }
        std::istringstream lines(output);
        std::string line;
        std::size_t i = 0;
        while (std::getline(lines, line)) {
            auto fields = split(line, '\t');
            ASSERT_EQ(fields.size(), 5u) << line;
            // Has to stop the test before expected[i] is read, in case the tool prints more mobs
            // than the plain reading found.
            ASSERT_LT(i, expected.size()) << line;
            EXPECT_EQ(fields[0], expected[i].className);
            EXPECT_EQ(fields[1], expected[i].mobID);
            EXPECT_EQ(fields[2], expected[i].name);
            EXPECT_EQ(fields[4], std::to_string(expected[i].slots));
            ++i;
        }
        // Catches the opposite case, where the tool prints fewer mobs than expected.
        EXPECT_EQ(i, expected.size());
    }
}
