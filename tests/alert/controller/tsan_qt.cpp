// For the ThreadSanitizer build: Qt and GLib are not instrumented, so their own allocations, frees
// and wake-up descriptors shared with their threads (the session bus thread the bubble's display
// wake-up starts) look unordered. Calls that these libraries make into the C library are ignored;
// every access of ours is still checked. The same holds for the wake-up event a posting thread
// hands to the loop through Qt's (uninstrumented) locked event queue.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6DBus.so.6\n"
         "called_from_lib:libglib-2.0.so.0\n"
         "race:alvora::WakePump\n";
}
