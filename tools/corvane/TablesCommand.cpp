// corvane tables NAME: prints one of the built-in type tables in a canonical
// line form, for comparison with the tables they were typed from.
#include "Corvane/storage/types/EnumTypedefs.h"
#include "Corvane/storage/types/ExtEnumDecoder.h"
#include "Corvane/storage/types/PropertyCatalog.h"
#include "Corvane/storage/types/TypedefRegistry.h"
#include "tools/corvane/Commands.h"
#include "tools/corvane/Tables.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>

namespace corvane::tool {

std::vector<TablePrinter> &tablePrinters() {
    static std::vector<TablePrinter> all;
    return all;
}

namespace {

// catalog: "pid typedef-AUID", pids ascending.
void printCatalog(std::string &out) {
    PropertyCatalog catalog;
    buildPropertyCatalog(catalog);
    std::map<std::uint16_t, AUID> sorted(catalog.table.begin(), catalog.table.end());
    for (const auto &[pid, auid] : sorted) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(pid));
        out += std::string(hex) + " " + auid.description() + "\n";
    }
}

// registry: "AUID name size" (size "-" when not fixed), sorted by AUID text.
void printRegistry(std::string &out) {
    TypedefRegistry registry;
    buildTypedefRegistry(registry);
    std::map<std::string, const TypedefRegistry::Entry *> sorted;
    for (const auto &[auid, entry] : registry.table)
        sorted.emplace(auid.description(), &entry);
    for (const auto &[text, entry] : sorted)
        out += text + " " + entry->typeName.value_or("-") + " " +
               (entry->byteSize ? std::to_string(*entry->byteSize) : std::string("-")) + "\n";
}

// enums: "enum AUID name", then "  value label" ascending, in table order.
void printEnums(std::string &out) {
    for (const auto &e : enumTypedefs()) {
        out += "enum " + e.auid.description() + " " + e.typeName + "\n";
        for (const auto &[value, label] : e.elements)
            out += "  " + std::to_string(value) + " " + label + "\n";
    }
}

// extenums: "extenum AUID name", then "  AUID label" sorted by AUID text.
void printExtEnums(std::string &out) {
    for (const auto &x : ExtEnumDecoder::extEnumEntries()) {
        out += "extenum " + x.auid.description() + " " + x.typeName + "\n";
        std::map<std::string, std::string> sorted;
        for (const auto &[auid, label] : x.elements)
            sorted.emplace(auid.description(), label);
        for (const auto &[text, label] : sorted)
            out += "  " + text + " " + label + "\n";
    }
}

TableRegistration catalogTable("catalog", printCatalog);
TableRegistration registryTable("registry", printRegistry);
TableRegistration enumsTable("enums", printEnums);
TableRegistration extEnumsTable("extenums", printExtEnums);

int usage() {
    std::string names;
    for (const auto &t : tablePrinters())
        names += std::string(names.empty() ? "" : "|") + t.name;
    std::fprintf(stderr, "usage: corvane tables %s\n", names.c_str());
    return 2;
}

Registration reg("tables", "NAME", "print one of the built-in type tables", [](int argc, char **argv) {
    if (argc != 1)
        return usage();
    std::string_view name = argv[0];
    auto &tables = tablePrinters();
    auto it =
        std::find_if(tables.begin(), tables.end(), [&](const TablePrinter &t) { return name == t.name; });
    if (it == tables.end())
        return usage();
    std::string out;
    it->print(out);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
});

} // namespace
} // namespace corvane::tool
