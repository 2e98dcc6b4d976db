// The application library: every app folder is linked in whole (see CMakeLists.txt); the
// engine finds the entry point by name once it has loaded this library.
