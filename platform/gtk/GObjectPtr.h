#pragma once
// Owning handles for what GLib hands out: a reference to a GObject, released
// with g_object_unref, and a string, released with g_free. Both move, neither
// copies, so each reference has exactly one owner.
#include <glib-object.h>

#include <utility>

namespace velloc::platform::gtk {

template <class T> class GObjectPtr {
  public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a full one, or a floating one
    // already sunk).
    static GObjectPtr adopt(T *object) { return GObjectPtr(object); }
    // Takes a reference of its own, for an object someone else owns.
    static GObjectPtr retain(T *object) {
        if (object)
            g_object_ref(object);
        return GObjectPtr(object);
    }
    // Takes a floating object (a widget just made): sinks it, so the object
    // lives until this handle goes, whatever container it is put in.
    static GObjectPtr sink(T *object) {
        if (object)
            g_object_ref_sink(object);
        return GObjectPtr(object);
    }

    ~GObjectPtr() { reset(); }
    GObjectPtr(GObjectPtr &&other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr &operator=(GObjectPtr &&other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr &) = delete;
    GObjectPtr &operator=(const GObjectPtr &) = delete;

    T *get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (object_)
            g_object_unref(std::exchange(object_, nullptr));
    }

  private:
    explicit GObjectPtr(T *object) : object_(object) {}
    T *object_ = nullptr;
};

// A string GLib allocated, freed when it goes.
class GText {
  public:
    explicit GText(char *text) : text_(text) {}
    ~GText() { g_free(text_); }
    GText(GText &&other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    GText &operator=(GText &&) = delete;
    GText(const GText &) = delete;
    GText &operator=(const GText &) = delete;

    const char *get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }

  private:
    char *text_ = nullptr;
};

} // namespace velloc::platform::gtk
