#pragma once
// How a clip or a track holds one of its envelopes. Most envelopes of a real
// document are absent ("present": false, "kind": "none"), and every one of
// them is the same value, so a holder of an absent envelope points at one
// shared, immutable copy and owns nothing; only an envelope that describes
// something has its own copy. The holder behaves as the envelope itself:
// copying copies, and it reads and writes exactly as the envelope does.
#include "Corvane/storage/tree/DictionaryDecoder.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace corvane {

template <class Envelope> class AAFParsedEnvelopeHolder {
  public:
    using HeldRecord = Envelope;

    // A default-constructed envelope, as a default-constructed record had.
    AAFParsedEnvelopeHolder() noexcept : envelope_(&defaultEnvelope()) {}
    AAFParsedEnvelopeHolder(Envelope envelope)
        : envelope_(isShared(envelope) ? sharedFor(envelope) : new Envelope(std::move(envelope))) {}
    AAFParsedEnvelopeHolder(const AAFParsedEnvelopeHolder &other)
        : envelope_(other.owns() ? new Envelope(*other.envelope_) : other.envelope_) {}
    AAFParsedEnvelopeHolder(AAFParsedEnvelopeHolder &&other) noexcept : envelope_(other.envelope_) {
        other.envelope_ = &defaultEnvelope();
    }
    AAFParsedEnvelopeHolder &operator=(AAFParsedEnvelopeHolder other) noexcept {
        std::swap(envelope_, other.envelope_);
        return *this;
    }
    ~AAFParsedEnvelopeHolder() {
        if (owns())
            delete envelope_;
    }

    const Envelope &operator*() const noexcept { return *envelope_; }
    const Envelope *operator->() const noexcept { return envelope_; }

    // The envelope for changing in place; a shared one is copied first.
    Envelope &edit() {
        if (!owns())
            envelope_ = new Envelope(*envelope_);
        return *const_cast<Envelope *>(envelope_);
    }

    // What an absent envelope reads as: "present": false, "kind": "none".
    static const Envelope &none() {
        static const Envelope shared = [] {
            Envelope e;
            e.kind = "none";
            return e;
        }();
        return shared;
    }

    // Reads a tree node. The walk writes every absent envelope as exactly
    // {"present": false, "kind": "none"}; that node needs no decoding.
    static AAFParsedEnvelopeHolder decodeNode(const AnyValue &node, const CodingPathLink &path) {
        if (isNone(node))
            return AAFParsedEnvelopeHolder(&none());
        return AAFParsedEnvelopeHolder(decodeValue<Envelope>(node, path));
    }
    // The same into a holder that stays where it is: a record's envelopes are
    // read in place, without a holder in between.
    static void decodeNodeInto(const AnyValue &node, const CodingPathLink &path,
                               AAFParsedEnvelopeHolder &out) {
        if (!decodeNoneInto(node, out))
            out = AAFParsedEnvelopeHolder(decodeValue<Envelope>(node, path));
    }
    // Only the node of an absent envelope, which needs no decoding: true when
    // it was one and `out` now holds the shared copy; false otherwise, `out`
    // untouched.
    static bool decodeNoneInto(const AnyValue &node, AAFParsedEnvelopeHolder &out) {
        if (!isNone(node))
            return false;
        absentInto(out);
        return true;
    }
    // Makes `out` hold the shared absent envelope.
    static void absentInto(AAFParsedEnvelopeHolder &out) noexcept {
        if (out.owns())
            delete out.envelope_;
        out.envelope_ = &none();
    }

  private:
    explicit AAFParsedEnvelopeHolder(const Envelope *shared) noexcept : envelope_(shared) {}

    // True for the node of an absent envelope, as the walk writes it.
    static bool isNone(const AnyValue &node) {
        const AnyDict *d = node.asDict();
        if (!d || d->size() != 2)
            return false;
        // The walk writes the two keys in this order; any other order is
        // looked up.
        const bool inOrder = is(d->keyAt(0), "present") && is(d->keyAt(1), "kind");
        const AnyValue *present = inOrder ? &d->valueAt(0) : d->find("present");
        const AnyValue *kind = inOrder ? &d->valueAt(1) : d->find("kind");
        return present && kind && present->asBool() && !*present->asBool() && kind->asText() &&
               is(*kind->asText(), "none");
    }

    // A text against a literal, compared in a length known here, so that the
    // comparison needs no call: it runs for every envelope of every clip.
    template <std::size_t N> static bool is(std::string_view text, const char (&literal)[N]) {
        return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
    }

    static const Envelope &defaultEnvelope() {
        static const Envelope shared;
        return shared;
    }
    static bool isShared(const Envelope &e) { return e == none() || e == defaultEnvelope(); }
    static const Envelope *sharedFor(const Envelope &e) { return e == none() ? &none() : &defaultEnvelope(); }
    bool owns() const noexcept { return envelope_ != &defaultEnvelope() && envelope_ != &none(); }

    // Owned (allocated by this holder) unless it is one of the shared copies.
    const Envelope *envelope_;
};

// Read exactly as the envelope it holds, under the envelope's name.
template <class Envelope> struct DictionaryCoding<AAFParsedEnvelopeHolder<Envelope>> {
    static std::string name() { return DictionaryCoding<Envelope>::name(); }
    static AAFParsedEnvelopeHolder<Envelope> decode(const AnyValue &node, const CodingPathLink &path) {
        return AAFParsedEnvelopeHolder<Envelope>::decodeNode(node, path);
    }
    // The node of an absent envelope into `out`; false for any other node,
    // left to decode.
    static bool decodePlain(const AnyValue &node, AAFParsedEnvelopeHolder<Envelope> &out) {
        return AAFParsedEnvelopeHolder<Envelope>::decodeNoneInto(node, out);
    }
};

} // namespace corvane
