# The virtual display and sound server that device tests run against. A CTest fixture
# starts them once before the first test that needs them and stops them after the last;
# the start script also watches the ctest process, so the devices go away even when ctest
# is killed and the cleanup test never runs.

set(ORVANE_VIRTUAL_DEVICES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/virtual-devices.sh)

# Run through bash so the script works even where the executable bit got lost. CTest
# starts the command directly, so the script's parent is the ctest process itself.
add_test(NAME virtual_devices_start
    COMMAND bash ${ORVANE_VIRTUAL_DEVICES_SCRIPT} start ${CMAKE_BINARY_DIR}/virtual-devices
            --watch parent)
set_tests_properties(virtual_devices_start PROPERTIES
    FIXTURES_SETUP virtual_devices
    TIMEOUT 120)

add_test(NAME virtual_devices_stop
    COMMAND bash ${ORVANE_VIRTUAL_DEVICES_SCRIPT} stop ${CMAKE_BINARY_DIR}/virtual-devices)
set_tests_properties(virtual_devices_stop PROPERTIES
    FIXTURES_CLEANUP virtual_devices
    TIMEOUT 60)

# Makes TEST_NAME run against the virtual devices. The lock serialises these tests: they
# play sound into the same sinks and would hear each other.
function(orvane_use_virtual_devices test_name)
    set_property(TEST ${test_name} APPEND PROPERTY FIXTURES_REQUIRED virtual_devices)
    set_property(TEST ${test_name} APPEND PROPERTY RESOURCE_LOCK virtual_devices)
    set_property(TEST ${test_name} APPEND PROPERTY
        ENVIRONMENT "ORVANE_DEVICES_ENV=${CMAKE_BINARY_DIR}/virtual-devices/env")
endfunction()

# A second kind of virtual display, for the tests where monitors matter: the X.Org server
# with its dummy driver, two monitors side by side of different sizes (see the script), with
# a sound server of its own. Tests change its monitors, so they take turns on it.
add_test(NAME virtual_monitors_start
    COMMAND bash ${ORVANE_VIRTUAL_DEVICES_SCRIPT} start ${CMAKE_BINARY_DIR}/virtual-monitors
            --watch parent --monitors)
set_tests_properties(virtual_monitors_start PROPERTIES
    FIXTURES_SETUP virtual_monitors
    TIMEOUT 120)

add_test(NAME virtual_monitors_stop
    COMMAND bash ${ORVANE_VIRTUAL_DEVICES_SCRIPT} stop ${CMAKE_BINARY_DIR}/virtual-monitors)
set_tests_properties(virtual_monitors_stop PROPERTIES
    FIXTURES_CLEANUP virtual_monitors
    TIMEOUT 60)

function(orvane_use_virtual_monitors test_name)
    set_property(TEST ${test_name} APPEND PROPERTY FIXTURES_REQUIRED virtual_monitors)
    set_property(TEST ${test_name} APPEND PROPERTY RESOURCE_LOCK virtual_monitors)
    set_property(TEST ${test_name} APPEND PROPERTY
        ENVIRONMENT "ORVANE_DEVICES_ENV=${CMAKE_BINARY_DIR}/virtual-monitors/env")
endfunction()

# A third display, for the high-DPI tests: a 3840 × 2160 Xvfb (a 4K monitor) with a sound
# server of its own. Each test run says its scale: Qt's QT_SCALE_FACTOR, or the X resource
# Xft.dpi that HiDPI X11 desktops set (ORVANE_TEST_XFT_DPI: a dpi to merge, or "none" to
# clear what an earlier run left). They take turns on it, as those resources are the display's.
add_test(NAME virtual_hidpi_start
    COMMAND bash ${ORVANE_VIRTUAL_DEVICES_SCRIPT} start ${CMAKE_BINARY_DIR}/virtual-hidpi
            --watch parent)
set_tests_properties(virtual_hidpi_start PROPERTIES
    FIXTURES_SETUP virtual_hidpi
    ENVIRONMENT "ORVANE_SCREEN=3840x2160x24"
    TIMEOUT 120)

add_test(NAME virtual_hidpi_stop
    COMMAND bash ${ORVANE_VIRTUAL_DEVICES_SCRIPT} stop ${CMAKE_BINARY_DIR}/virtual-hidpi)
set_tests_properties(virtual_hidpi_stop PROPERTIES
    FIXTURES_CLEANUP virtual_hidpi
    TIMEOUT 60)

# orvane_add_hidpi_run(NAME BINARY SCALE SCALE_ENV...): a run of a test program on the
# high-DPI display, with the environment that gives Qt the scale SCALE (the test checks it).
function(orvane_add_hidpi_run name binary scale)
    add_test(NAME ${name} COMMAND ${binary})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600
        FIXTURES_REQUIRED virtual_hidpi
        RESOURCE_LOCK virtual_hidpi
        ENVIRONMENT "ORVANE_DEVICES_ENV=${CMAKE_BINARY_DIR}/virtual-hidpi/env;ORVANE_TEST_SCALE=${scale};${ARGN}")
endfunction()
