// Loaded with dlopen by tiralo-dynamic-tls-sample: its thread-local value lives in a block that
// glibc allocates with malloc, for each thread, when the thread first touches it.

extern "C" {

__attribute__((visibility("default"))) void *tiralo_dynamic_tls_block()
{
    static thread_local int value = 0;
    ++value;
    return &value;
}
}
