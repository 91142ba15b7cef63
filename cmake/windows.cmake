# The Windows build: quorvane.dll from the plug-in's sources, the desktop versions of the CE-only
# calls and the platform-neutral parts, and the Windows test programs, run under Wine by CTest.
file(GLOB WIN32_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/win32/*.cpp)

# No runtime DLL beside ours: libgcc and libstdc++ go into each binary.
set(ZEN_WINDOWS_RUNTIME -static-libgcc -static-libstdc++)
set(ZEN_WINDOWS_DEFINES UNICODE _UNICODE)

add_library(quorvane SHARED ${PLUGIN_SOURCES} ${WIN32_PLATFORM_SOURCES} ${PLATFORM_SHARED_SOURCES}
  ${CMAKE_SOURCE_DIR}/src/module/exports.cpp ${CMAKE_SOURCE_DIR}/src/module/quorvane.def)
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
target_link_libraries(quorvane PRIVATE ole32 oleaut32 uuid msimg32 shell32 gdi32 user32)
# Exactly the four COM entry points, or the build fails.
add_custom_command(TARGET quorvane POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:quorvane>
    -P ${CMAKE_SOURCE_DIR}/cmake/check_exports.cmake
  VERBATIM)

if(EXISTS ${CMAKE_SOURCE_DIR}/tests/windows.cmake)
  include(${CMAKE_SOURCE_DIR}/tests/windows.cmake)
endif()
