// The shared library's own translation unit; the exported functions live in
// the core archive, linked whole so the version script can export them.
extern "C" int qevisa32_library_marker() { return 1; }
