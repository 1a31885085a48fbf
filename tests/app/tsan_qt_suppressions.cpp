// Linked into every QtTest program, so that each of them runs clean under the thread sanitizer.
namespace vexor::test {}  // namespace vexor::test

#if defined(VEXOR_SANITIZER_THREAD)
// Qt is not built with the thread sanitizer, and its mutexes are futexes the sanitizer does not
// see; what Qt's own code allocates, frees and copies behind them (the posted-event queue, the
// thread pool, glib's event loop) would be reported as races. Our code hands data across threads only through
// std::mutex and atomics, which the sanitizer does see.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libQt6Test.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}
#endif
