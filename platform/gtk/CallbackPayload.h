#pragma once
// The one way a heap payload rides through a C callback: handOff gives the
// toolkit a plain pointer and gives up ownership; the callback that ends the
// payload's journey takes it back with adoptPayload, so it is freed however
// that callback leaves. A callback that may run more than once (a signal
// before its final one) reads the payload with payloadOf and leaves it owned
// by the toolkit.
#include <glib.h>

#include <memory>

namespace velloc::platform::gtk {

template <class T> gpointer handOff(std::unique_ptr<T> payload) {
    return payload.release();
}

template <class T> std::unique_ptr<T> adoptPayload(gpointer data) {
    return std::unique_ptr<T>(static_cast<T *>(data));
}

template <class T> T &payloadOf(gpointer data) {
    return *static_cast<T *>(data);
}

} // namespace velloc::platform::gtk
