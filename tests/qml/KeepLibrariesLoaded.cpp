// The QML tests render with the system's OpenGL driver, which the driver's loader unloads again
// before the process ends. A leak report at exit could then not name the library that
// allocated, and so could not be told from a leak of ours: in this test program, a library,
// once loaded, stays until the end.
extern "C" int dlclose(void *)
{
    return 0;
}
