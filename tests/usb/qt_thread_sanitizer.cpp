// Linked into the tests only in the ThreadSanitizer build. Qt is not built with the
// sanitizer, and QThread::wait() on a thread that has just finished returns through
// Qt's own futex lock, which the sanitizer cannot see: the QThread's wait condition
// then seems destroyed while the finishing thread still touched it. Our own end of the
// worker is awaited where the sanitizer sees it (tftdithread::stop).

extern "C" const char* __tsan_default_suppressions() { return "race:QWaitCondition::~QWaitCondition\n"; }
