# Read by ctest after the discovered tests: the standard co-op shift takes minutes. Its cost puts
# it first in a parallel run, so its minutes pass beside the rest of the suite instead of after it.
set_tests_properties(CoopEndToEnd.StandardShiftSucceeds PROPERTIES LABELS long TIMEOUT 900 COST 10000)
