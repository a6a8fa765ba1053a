// A library that is not an application module: it has no entry point.
extern "C" __attribute__((visibility("default"))) int something_else() { return 1; }
