/* A library for the run-time library wrapper's tests: two exports, and no third. */

int korvex_test_add(int a, int b) { return a + b; }

const char* korvex_test_name(void) { return "sibling test library"; }
