# Tests that use the simulator's fixed port, 127.0.0.1:29999, either each run
# in a network namespace of their own, and so side by side, or take turns on
# the port (CTest's RESOURCE_LOCK port29999). A namespace needs root, which a
# developer's plain build may not have, so the configure step tries one.
#
# shotwright_uses_port(TARGET) makes the tests that gtest_discover_tests
# registers for TARGET (call it before that) run in a namespace;
# SHOTWRIGHT_PORT_LAUNCHER is the command to put before a test's own
# (empty without namespaces), and SHOTWRIGHT_PORT_TEST_PROPERTIES the test
# properties that take turns on the port (empty with namespaces).
set(SHOTWRIGHT_OWN_NETWORK_SCRIPT ${PROJECT_SOURCE_DIR}/e2e/own_network.sh)
if(NOT DEFINED SHOTWRIGHT_OWN_NETWORK)
  execute_process(COMMAND ${SHOTWRIGHT_OWN_NETWORK_SCRIPT} true
                  RESULT_VARIABLE own_network_result
                  OUTPUT_QUIET ERROR_QUIET)
  if(own_network_result EQUAL 0)
    set(own_network_default ON)
  else()
    set(own_network_default OFF)
  endif()
endif()
option(SHOTWRIGHT_OWN_NETWORK
       "Run each test that uses port 29999 in a network namespace of its own, side by side (needs root); OFF: they take turns"
       ${own_network_default})

if(SHOTWRIGHT_OWN_NETWORK)
  set(SHOTWRIGHT_PORT_LAUNCHER ${SHOTWRIGHT_OWN_NETWORK_SCRIPT})
  set(SHOTWRIGHT_PORT_TEST_PROPERTIES)
else()
  set(SHOTWRIGHT_PORT_LAUNCHER)
  set(SHOTWRIGHT_PORT_TEST_PROPERTIES RESOURCE_LOCK port29999)
endif()

# gtest_discover_tests puts a target's emulator before each test it
# registers (and before the listing of its tests).
function(shotwright_uses_port target)
  if(SHOTWRIGHT_OWN_NETWORK)
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR
                 ${SHOTWRIGHT_PORT_LAUNCHER})
  endif()
endfunction()
