// corvane tables classes: the built-in AAF classes in registration order,
// one per line: class AUID, class name, parent name.
#include "Corvane/storage/model/AAFClassRegistry.h"
#include "tools/corvane/Tables.h"

namespace corvane::tool {
namespace {

void printClasses(std::string &out) {
    for (const auto &c : builtinClasses())
        out += c.auid.description() + " " + std::string(c.name) + " " + std::string(c.parent) + "\n";
}

TableRegistration classesTable("classes", printClasses);

} // namespace
} // namespace corvane::tool
