// Every object storage of every sample: the property records that the library
// and `corvane props` give must match a plain reading of the stream layout
// (2-byte entry count at offset 2, then 6-byte entries: pid, stored form,
// value length), and the tool must agree with an independent container reader.
#include "Corvane/storage/cfb/CompoundFile.h"
#include "Corvane/storage/properties/PropertyStream.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/storage/types/TypedefRegistry.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// One property entry without its value. The defaulted comparison lets whole vectors be compared in
// one expectation.
struct Triple {
    unsigned pid, form, length;
    friend bool operator==(const Triple &, const Triple &) = default;
};

// Used by the test framework to print mismatches. The switch back to decimal is needed because
// std::hex stays set on the stream.
std::ostream &operator<<(std::ostream &os, const Triple &t) {
    return os << "(" << std::hex << t.pid << std::dec << ", " << t.form << ", " << t.length << ")";
}

// The entry table read straight from the bytes.
std::vector<Triple> plainTriples(const Bytes &b) {
    std::vector<Triple> out;
    if (b.size() < 4)
        return out;
    unsigned n = b[2] | (b[3] << 8);
    // Reads up to the last whole entry when the count promises more than the bytes hold. With n =
    // 3 and 20 bytes, entries 0 and 1 end at 10 and 16, and entry 2 would end at 22, so two
    // triples come back.
    for (unsigned i = 0; i < n && 4 + 6 * i + 6 <= b.size(); ++i) {
        const std::uint8_t *e = &b[4 + 6 * i];
        out.push_back(
            {unsigned(e[0] | (e[1] << 8)), unsigned(e[2] | (e[3] << 8)), unsigned(e[4] | (e[5] << 8))});
    }
    return out;
}

// Every storage path that holds a "properties" stream, walked with a work list.
std::vector<std::string> objectStorages(const CompoundFile &file) {
    std::vector<std::string> out;
    // The root travels as an empty path so that its children become "/name"; it turns into "/"
    // when it is recorded below.
    std::vector<std::pair<std::string, DirEntry>> work{{"", file.root()}};
    // Each storage taken from the list costs one unit, so the walk ends even if a damaged
    // directory leads back into itself.
    std::size_t budget = file.entryCount() + 1;
    while (!work.empty() && budget-- > 0) {
        auto [path, entry] = work.back();
        work.pop_back();
        for (const auto &[name, child] : file.children(entry)) {
            if (child.isDir())
                work.emplace_back(path + "/" + name, child);
            else if (name == "properties")
                out.push_back(path.empty() ? "/" : path);
        }
    }
    // The work list is taken from its end, which mixes up the order. Sorting fixes it, and the
    // tool test picks its storages by position in this list.
    std::sort(out.begin(), out.end());
    return out;
}

// Returns standard output alone and drops the exit status; a caller that needs the status has the
// shell print it. A command that cannot be started gives an empty string.
std::string run(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Within single quotes the shell treats everything but the quote itself literally. A quote
// therefore closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string &s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Storage path -> triples, as the independent container reader reads them.
std::map<std::string, std::vector<Triple>> olefileTriples(const std::filesystem::path &file,
                                                          const std::vector<std::string> &paths) {
    // Takes the file and then the storage paths as arguments, and prints path, pid in hex, form
    // and length separated by tabs. A stream too short for its count raises an exception, which
    // ends the script and leaves the remaining paths without output.
    std::string script = "import olefile,struct,sys\n"
                         "o=olefile.OleFileIO(sys.argv[1])\n"
                         "for p in sys.argv[2:]:\n"
                         "  parts=[x for x in p.split('/') if x]+['properties']\n"
                         "  b=o.openstream(parts).read()\n"
                         "  n=struct.unpack_from('<H',b,2)[0]\n"
                         "  for i in range(n):\n"
                         "    pid,f,l=struct.unpack_from('<HHH',b,4+6*i)\n"
                         "    print(p+'\\t%04x\\t%d\\t%d'%(pid,f,l))\n";
    std::string cmd = "/usr/bin/python3 -c " + shellQuote(script) + " " + shellQuote(file.string());
    for (const auto &p : paths)
        cmd += " " + shellQuote(p);
    std::map<std::string, std::vector<Triple>> out;
    std::istringstream lines(run(cmd));
    std::string line;
    while (std::getline(lines, line)) {
        auto tab = line.find('\t');
        unsigned pid = 0, form = 0, length = 0;
        if (tab == std::string::npos ||
            std::sscanf(line.c_str() + tab + 1, "%x\t%u\t%u", &pid, &form, &length) != 3)
            continue;
        // A path gets a key here once it has printed an entry, so the size of the map tells how
        // many of the requested paths were read.
        out[line.substr(0, tab)].push_back({pid, form, length});
    }
    return out;
}

std::vector<Triple> toolTriples(const std::filesystem::path &file, const std::string &storage, int &rc) {
    // The shell adds the tool's exit code as a last line, since run does not pass it on.
    std::string cmd = shellQuote(velloc::test::toolPath().string()) + " props " + shellQuote(file.string()) +
                      " " + shellQuote(storage) + "; echo \"rc=$?\"";
    std::istringstream lines(run(cmd));
    std::vector<Triple> out;
    std::string line;
    // Stays -1 if no "rc=" line arrives, which the caller's check for 0 then reports.
    rc = -1;
    while (std::getline(lines, line)) {
        if (line.rfind("rc=", 0) == 0) {
            rc = std::stoi(line.substr(3));
            continue;
        }
        unsigned pid = 0, form = 0, length = 0;
        // Lines that do not start with the three numbers are passed over. The columns after them
        // are not compared.
        if (std::sscanf(line.c_str(), "%x\t%u\t%u\t", &pid, &form, &length) == 3)
            out.push_back({pid, form, length});
    }
    return out;
}

} // namespace

TEST(PropsCorpus, LibraryMatchesPlainReadingForEveryStorage) {
    auto files = velloc::test::sampleAAFFiles();
    if (files.empty())
        GTEST_SKIP() << "no samples";
    PropertyCatalog catalog;
    buildPropertyCatalog(catalog);
    TypedefRegistry registry;
    buildTypedefRegistry(registry);
    std::size_t storages = 0;
    for (const auto &path : files) {
        auto file = CompoundFile::open(path);
        for (const auto &storage : objectStorages(*file)) {
            ++storages;
            Bytes bytes =
                file->openStream(storage == "/" ? "/properties" : storage + "/properties").readAll();
            std::vector<Triple> got;
            try {
                // The length is that of the data the library delivered, not the one in the entry,
                // so a value cut short shows up as a mismatch.
                for (const auto &r :
                     parsePropertyStream(bytes, catalog, registry, file.get(), storage).records)
                    got.push_back({r.pid, r.formatRaw, unsigned(r.data.size())});
            } catch (const std::exception &e) {
                // A storage that fails to parse is reported and the walk goes on to the next one.
                ADD_FAILURE() << path << " " << storage << ": " << e.what();
                continue;
            }
            EXPECT_EQ(got, plainTriples(bytes)) << path << " " << storage;
        }
    }
    // Without this, samples in which no storage was found would pass unnoticed.
    EXPECT_GT(storages, 0u);
}

TEST(PropsCorpus, ToolMatchesIndependentReader) {
    auto files = velloc::test::sampleAAFFiles();
    if (files.empty())
        GTEST_SKIP() << "no samples";
    // Spawning the tool for each of the ~10^5 storages would take too long; the
    // library check above covers every storage, and here the tool runs on a
    // spread of storages in every file.
    constexpr std::size_t perFile = 8;
    for (const auto &path : files) {
        auto file = CompoundFile::open(path);
        auto all = objectStorages(*file);
        std::vector<std::string> chosen;
        // Spreads the picks evenly: 100 storages give positions 0, 12, 25, 37, 50, 62, 75 and 87.
        // With fewer than 8 the divisor is the list's own size, so each is taken once. No position
        // repeats, which the size check below relies on.
        for (std::size_t i = 0; i < perFile && i < all.size(); ++i)
            chosen.push_back(all[i * all.size() / std::min(perFile, all.size())]);
        auto expected = olefileTriples(path, chosen);
        // Must stop the test here, because expected[storage] would silently create an empty list
        // for a path the reader did not deliver.
        ASSERT_EQ(expected.size(), chosen.size()) << path;
        for (const auto &storage : chosen) {
            int rc = 0;
            auto got = toolTriples(path, storage, rc);
            EXPECT_EQ(rc, 0) << path << " " << storage;
            EXPECT_EQ(got, expected[storage]) << path << " " << storage;
        }
    }
}
