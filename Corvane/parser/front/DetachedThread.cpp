/*
 * Hands a callable to a new pthread through a heap copy, which the starting function owns until
 * the thread exists and the thread's entry function owns afterwards.
 */
#include "Corvane/parser/front/DetachedThread.h"

#include <memory>
#include <pthread.h>

namespace corvane {

namespace {

extern "C" void *runDetachedBody(void *raw) {
    // Takes ownership before the call, so the callable is destroyed on return.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()> *>(raw));
    (*body)();
    return nullptr;
}

} // namespace

bool startDetachedThread(std::function<void()> body) noexcept {
    std::unique_ptr<std::function<void()>> heapBody;
    try {
        heapBody = std::make_unique<std::function<void()>>(std::move(body));
    } catch (...) {
        return false;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    bool ok = pthread_attr_setstacksize(&attr, detachedThreadStackBytes) == 0 &&
              pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0;
    pthread_t thread;
    // The thread may finish and delete the body before this returns, so heapBody is not
    // dereferenced afterwards.
    if (ok)
        ok = pthread_create(&thread, &attr, runDetachedBody, heapBody.get()) == 0;
    pthread_attr_destroy(&attr);
    if (ok)
        heapBody.release(); // the thread owns it now
    return ok;
}

} // namespace corvane
