// ThreadSanitizer's lock-order checker keeps at most 64 locks per thread as held. Each time a host
// opens and closes the plug-in's editor, JUCE's message-manager lock (on the plug-in's side of the
// VST3 wrapper) leaves one behind in that table, so the 50 open/close cycles that these tests run
// overflow it and abort the process with an internal CHECK. Race detection stays on; the in-process
// tests (TembraTests) still check lock order.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options()
{
    return "detect_deadlocks=0";
}
#endif
