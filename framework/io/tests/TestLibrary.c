/* A small library for the library-loading tests. */
__declspec(dllexport) int testLibraryAnswer(void) { return 42; }
