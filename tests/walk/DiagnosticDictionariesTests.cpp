// The sink's diagnostics as the walk result's dictionaries.
#include "Corvane/walk/DiagnosticDictionaries.h"

#include <gtest/gtest.h>

using namespace corvane;

// An empty sink gives an empty list. One record gives a dictionary of five entries, where the
// layer "a" comes from the code "a.b" and the detail is a nested dictionary.
TEST(DiagnosticDictionaries, OneDictionaryPerKeptDiagnostic) {
    DiagnosticsSink sink;
    EXPECT_TRUE(diagnosticDictionaries(sink).empty());
    sink.record("a.b", "/x", "msg", {{"k", "v"}});
    auto list = diagnosticDictionaries(sink);
    ASSERT_EQ(list.size(), 1u);
    const AnyDict *d = list[0].asDict();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->size(), 5u);
    EXPECT_EQ(*d->find("layer")->asText(), "a");
    EXPECT_EQ(*d->find("detail")->asDict()->find("k")->asText(), "v");
}
