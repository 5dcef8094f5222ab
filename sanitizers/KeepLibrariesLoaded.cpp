// On an X display Qt loads the system's OpenGL driver, whose loader unloads it again before the
// process ends. A leak report at exit could then not name the library that allocated, and so
// could not be told from a leak of ours, nor be suppressed; ThreadSanitizer ends the process with
// an error as soon as a library that tsan.supp names is unloaded. In a program linked with this
// (the tests that render, and the program itself in the sanitizer builds), a library, once
// loaded, stays until the end.
extern "C" int dlclose(void *)
{
    return 0;
}
