/*
 * Lets GLib's main loop drive a MainQueue: prepare reports due work or how long to sleep, check
 * asks again after the poll, and dispatch runs what is pending. The wake handler interrupts a
 * sleeping poll. The source keeps a plain pointer, so the queue must outlive it.
 */
#include "platform/gtk/QueueSource.h"

#include <algorithm>
#include <cmath>

namespace velloc::platform::gtk {
namespace {

struct QueueGSource {
    GSource source;
    MainQueue *queue;
};

gboolean queuePrepare(GSource *source, gint *timeout) {
    MainQueue &queue = *reinterpret_cast<QueueGSource *>(source)->queue;
    if (queue.hasDueWork()) {
        *timeout = 0;
        return TRUE;
    }
    // Rounded up so the loop does not wake just before a timer is due: 0.0014 s becomes 2 ms.
    // Infinity becomes -1, no timeout.
    const double wait = queue.secondsUntilNextTimer();
    *timeout = std::isinf(wait) ? -1 : static_cast<gint>(std::min(std::ceil(wait * 1000), 1e9));
    return FALSE;
}

gboolean queueCheck(GSource *source) {
    return reinterpret_cast<QueueGSource *>(source)->queue->hasDueWork();
}

gboolean queueDispatch(GSource *source, GSourceFunc, gpointer) {
    reinterpret_cast<QueueGSource *>(source)->queue->runPending();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs queueFuncs = {queuePrepare, queueCheck, queueDispatch, nullptr, nullptr, nullptr};

} // namespace

QueueSource::QueueSource(MainQueue &queue) {
    source_ = g_source_new(&queueFuncs, sizeof(QueueGSource));
    reinterpret_cast<QueueGSource *>(source_)->queue = &queue;
    g_source_attach(source_, nullptr);
    queue.setWakeHandler([] { g_main_context_wakeup(nullptr); });
}

QueueSource::~QueueSource() {
    g_source_destroy(source_);
    g_source_unref(source_);
}

} // namespace velloc::platform::gtk
