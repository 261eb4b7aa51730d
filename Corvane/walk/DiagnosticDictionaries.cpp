/*
 * Turns each entry of the sink into a five-key dictionary, with the entry's detail pairs nested
 * inside as a dictionary of texts.
 */
#include "Corvane/walk/DiagnosticDictionaries.h"

namespace corvane {

AnyList diagnosticDictionaries(const DiagnosticsSink &sink) {
    AnyList out;
    out.reserve(sink.entries().size());
    for (const auto &e : sink.entries()) {
        AnyDict detail;
        for (const auto &[k, v] : e.detail)
            detail.set(k, AnyValue::text(v));
        AnyDict d;
        d.reserve(5);
        d.set("code", AnyValue::text(e.code));
        d.set("layer", AnyValue::text(e.layer));
        d.set("at", AnyValue::text(e.at));
        d.set("message", AnyValue::text(e.message));
        // Set even when the entry has no details: the key is then present with an empty
        // dictionary.
        d.set("detail", AnyValue::dict(std::move(detail)));
        out.push_back(AnyValue::dict(std::move(d)));
    }
    return out;
}

} // namespace corvane
