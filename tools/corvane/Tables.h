#pragma once
// The tables that `corvane tables NAME` prints. Each table registers itself
// from its own source file with a static
// `corvane::tool::TableRegistration reg("name", [](std::string &out) { ... });`
#include <functional>
#include <string>
#include <vector>

namespace corvane::tool {

struct TablePrinter {
    const char *name;
    std::function<void(std::string &out)> print; // appends the table's lines
};

std::vector<TablePrinter> &tablePrinters();

struct TableRegistration {
    TableRegistration(const char *name, std::function<void(std::string &)> print) {
        tablePrinters().push_back({name, std::move(print)});
    }
};

} // namespace corvane::tool
