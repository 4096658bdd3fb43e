// Sanitizer reports the kit does not own, for every program that links it
// (the launcher and the test binaries). Pango and fontconfig keep their
// parsed configuration and font patterns in blocks never freed, which
// LeakSanitizer counts as leaks when the process ends, as WebKit does with
// what its views leave in its allocator; GLib's own threads
// (GIO's worker pool and GDBus's worker, Pango's fontconfig threads) hand
// memory to thread 0 under locks inside uninstrumented libraries, which
// ThreadSanitizer cannot judge; WebKit and its JavaScript engine (the
// browser engine of the web view) keep threads of their own that meet
// under their own locks (WTF's ParkingLot), equally out of its sight. Each
// line names a library or an allocator of GLib, never the launcher's code.
// Read by the sanitizers at start-up in their builds;
// unused otherwise. The folder's CMakeLists makes every program that links
// the kit take this file.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         // WebKit keeps blocks of each view it made in caches of its own
         // allocator that outlive the view.
         "leak:libwebkit2gtk-4.1.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         // GLib is built without frame pointers, so the fast unwinder
         // stops at GLib's allocator and a block GLib or GTK allocated is
         // never traced further; GTK's file chooser keeps the names its
         // location entry completed in such blocks until the process ends.
         "leak:g_malloc\n";
}

extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\n"
         "race:libjavascriptcoregtk-4.1.so\n"
         "race:libwebkit2gtk-4.1.so\n"
         "race:libpangoft2-1.0.so\n"
         "race:libgio-2.0.so\n"
         // GDBus's worker thread hands every bus message to thread 0 (the
         // tray, the notifications) under GLib's own futex locks, which
         // ThreadSanitizer does not see: nothing GLib, GObject or the
         // libraries on top of them do between the two can be judged.
         "race:libglib-2.0.so\n"
         "race:libgobject-2.0.so\n"
         "race:libayatana-appindicator3.so\n"
         "race:libdbusmenu-glib.so\n"
         "race:libdbusmenu-gtk3.so\n"
         "race:libnotify.so\n"
         // GTK's folder chooser lists folders and completes names on GLib's
         // worker threads and hands the results to thread 0 the same way.
         "race:libgtk-3.so\n"
         "called_from_lib:libglib-2.0.so\n"
         // GSlice's chunks, which GLib moves between threads' caches.
         "race:g_slice_alloc0\n"
         "race:posix_memalign\n"
         "race:g_malloc\n"
         "race:g_strconcat\n";
}
