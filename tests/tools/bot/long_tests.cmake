# Read by ctest after the discovered tests: the standard co-op shift takes minutes.
set_tests_properties(CoopEndToEnd.StandardShiftSucceeds PROPERTIES LABELS long TIMEOUT 900)
