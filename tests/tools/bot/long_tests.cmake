# Read by ctest after the discovered tests: the standard co-op shift takes minutes. Its cost puts
# it first in a parallel run, so its minutes pass beside the rest of the suite instead of after it.
set_tests_properties(CoopEndToEnd.StandardShiftSucceeds PROPERTIES LABELS long TIMEOUT 900 COST 10000)
# A server lost in a shift is tried for the reconnection's whole back-off (about two minutes).
set_tests_properties(CoopFailureEndToEnd.AServerThatDiesMidShiftEndsTheShiftWithItsReason
                     PROPERTIES LABELS long TIMEOUT 420 COST 5000)
# The quick shift on the release build: its own service, server and bots beside the rest.
set_tests_properties(CoopEndToEnd.TheQuickShiftRunsAgainstAReleaseBuild PROPERTIES COST 2000)
