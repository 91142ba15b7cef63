# The Windows build: quorvane.dll from the plug-in's sources, the desktop versions of the CE-only
# calls and the platform-neutral parts, and the Windows test programs, run under Wine by CTest.
file(GLOB WIN32_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/win32/*.cpp)

# No runtime DLL beside ours: libgcc, libstdc++ and winpthread go into each binary.
set(ZEN_WINDOWS_RUNTIME -static -static-libgcc -static-libstdc++)
set(ZEN_WINDOWS_DEFINES UNICODE _UNICODE)

# The desktop versions of the CE-only calls, for the DLL and for the tests of the platform.
add_library(zenplatform STATIC ${WIN32_PLATFORM_SOURCES} ${PLATFORM_SHARED_SOURCES})
target_include_directories(zenplatform PUBLIC ${CMAKE_SOURCE_DIR}/src/platform)
target_compile_definitions(zenplatform PUBLIC ${ZEN_WINDOWS_DEFINES})
target_compile_options(zenplatform PRIVATE ${ZEN_WARNINGS} -fno-exceptions -fno-rtti)
target_link_libraries(zenplatform PUBLIC ole32 oleaut32 uuid msimg32 shell32 gdi32 user32)

add_library(quorvane SHARED ${PLUGIN_SOURCES} ${CMAKE_SOURCE_DIR}/src/module/exports.cpp
  ${CMAKE_SOURCE_DIR}/src/module/quorvane.def)
set_target_properties(quorvane PROPERTIES PREFIX "" OUTPUT_NAME "quorvane")
target_include_directories(quorvane PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform)
target_compile_definitions(quorvane PRIVATE ${ZEN_WINDOWS_DEFINES}
  ZENDREL_DEBUG_ACCESS_CODE="${ZENDREL_DEBUG_ACCESS_CODE}")
target_compile_options(quorvane PRIVATE ${ZEN_WARNINGS} -fno-exceptions -fno-rtti)
target_link_options(quorvane PRIVATE ${ZEN_WINDOWS_RUNTIME})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The exports are declared undecorated in the .def file; the fix-up binds them to the stdcall names.
  target_link_options(quorvane PRIVATE -Wl,--enable-stdcall-fixup)
endif()
target_link_libraries(quorvane PRIVATE zenplatform)
# Exactly the four COM entry points, or the build fails.
add_custom_command(TARGET quorvane POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:quorvane>
    -P ${CMAKE_SOURCE_DIR}/cmake/check_exports.cmake
  VERBATIM)

# --- the Windows tests: the same sources as on the simulated device, run under Wine ---------------
option(ZENDREL_WINDOWS_TESTS "Build the Windows test programs" ON)
if(NOT ZENDREL_WINDOWS_TESTS)
  return()
endif()
enable_testing()

# GoogleTest from Debian's sources, built with the same compiler; Win32 threads, no pthreads.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The Win32 side of the test-support interface and the main every Windows test program shares.
add_library(zentestplatform STATIC ${CMAKE_SOURCE_DIR}/tests/support/test_platform_win32.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/test_platform_common.cpp ${CMAKE_SOURCE_DIR}/tests/support/win32_test_main.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/dom_counting_win32.cpp)
target_include_directories(zentestplatform PUBLIC ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src
  ${CMAKE_SOURCE_DIR}/src/platform)
target_compile_definitions(zentestplatform PUBLIC ${ZEN_WINDOWS_DEFINES})
target_compile_options(zentestplatform PRIVATE ${ZEN_WARNINGS})
target_link_libraries(zentestplatform PUBLIC gtest shlwapi ole32 oleaut32 uuid gdi32 user32)

# Every test program runs under Wine in this build's own prefix (see wine-run.sh); the prefix is
# made fresh once per run, before any of them.
set(ZEN_WINE_RUN sh ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${CMAKE_BINARY_DIR})
add_test(NAME wine_prefix COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/wine-prefix.sh ${CMAKE_BINARY_DIR})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)

# The test sources built for both platforms, by program.
set(WINDOWS_TEST_PROGRAMS conformance e2e imaging format gdi ole xml files registry system modules)
# The contract, through the exports: every source of tests/conformance.
file(GLOB WINDOWS_TESTS_conformance RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/conformance/*_test.cpp)
set(WINDOWS_TESTS_e2e tests/e2e/apartment_win32_test.cpp)
set(WINDOWS_TESTS_imaging tests/imaging/pictures_test.cpp)
set(WINDOWS_TESTS_format tests/format/wsprintf_directives_test.cpp src/string/CVOString.cpp)
set(WINDOWS_TESTS_gdi tests/gdi/gdi_blit_test.cpp tests/gdi/gdi_objects_test.cpp tests/gdi/text_test.cpp)
set(WINDOWS_TESTS_ole tests/ole/bstr_variant_test.cpp tests/ole/dates_test.cpp tests/ole/stream_test.cpp)
set(WINDOWS_TESTS_xml tests/xml/xml_dom_test.cpp)
set(WINDOWS_TESTS_files tests/files/files_test.cpp)
set(WINDOWS_TESTS_registry tests/registry/registry_test.cpp)
set(WINDOWS_TESTS_modules tests/modules/module_names_test.cpp)
set(WINDOWS_TESTS_system tests/system/system_test.cpp tests/system/wide_format_test.cpp
  tests/system/wide_text_test.cpp)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND WINDOWS_TESTS_e2e tests/e2e/stdcall_win32_test.cpp)
endif()
foreach(program ${WINDOWS_TEST_PROGRAMS})
  set(sources "")
  foreach(source ${WINDOWS_TESTS_${program}})
    list(APPEND sources ${CMAKE_SOURCE_DIR}/${source})
  endforeach()

  add_executable(test_${program} ${sources})
  target_compile_options(test_${program} PRIVATE ${ZEN_WARNINGS})
  target_link_options(test_${program} PRIVATE ${ZEN_WINDOWS_RUNTIME})
  target_link_libraries(test_${program} PRIVATE zentestplatform zenplatform)
  # Wine shows the build machine's root as drive Z:.
  target_compile_definitions(test_${program} PRIVATE ZEN_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}"
    ZEN_BINARY_DIR="Z:${CMAKE_BINARY_DIR}" ZENDREL_DEBUG_ACCESS_CODE="${ZENDREL_DEBUG_ACCESS_CODE}")
  add_dependencies(test_${program} quorvane)
  set_target_properties(test_${program} PROPERTIES CROSSCOMPILING_EMULATOR "${ZEN_WINE_RUN}")
  add_test(NAME win_${program} COMMAND test_${program})
  # The device drive is one folder per build: one program at a time uses it.
  set_tests_properties(win_${program} PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK device_drive TIMEOUT 600)
endforeach()

# regsvr32 and reg query, as an installer and an administrator use them.
math(EXPR ZEN_POINTER_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
add_test(NAME win_regsvr32 COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/wine-regsvr32-test.sh ${CMAKE_BINARY_DIR}
  ${ZEN_POINTER_BITS})
set_tests_properties(win_regsvr32 PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK device_drive)

# The crash report itself: an access violation in a test ends the run with its code and the test.
add_executable(win32_crash_probe ${CMAKE_SOURCE_DIR}/tests/support/win32_crash_probe.cpp)
target_link_options(win32_crash_probe PRIVATE ${ZEN_WINDOWS_RUNTIME})
target_link_libraries(win32_crash_probe PRIVATE zentestplatform)
set_target_properties(win32_crash_probe PROPERTIES CROSSCOMPILING_EMULATOR "${ZEN_WINE_RUN}")
add_test(NAME win_crash_report COMMAND win32_crash_probe)
set_tests_properties(win_crash_report PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK device_drive
  PASS_REGULAR_EXPRESSION "unhandled exception 0xC0000005 at [0-9A-Fa-fx]+ in test NamesTheCodeAndTheTest")
