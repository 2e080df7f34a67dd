# Windows code is cross-built with mingw-w64 in a project of its own, which the
# parent build drives, and its tests run under wine with a private prefix.
#
# kestrova_win32_tests(<name> <suite>): builds <name> from the folder win32/
# beside the calling CMakeLists into ${CMAKE_BINARY_DIR}/<name>, before the
# Linux <suite>, and adds the test <name>_tests running <name>_tests.exe.
# Without mingw-w64 nothing is added.
function(kestrova_win32_tests name suite)
  find_program(KESTROVA_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  if(NOT KESTROVA_MINGW_CXX)
    return()
  endif()
  include(ExternalProject)
  set(win32_build ${CMAKE_BINARY_DIR}/${name})
  ExternalProject_Add(${name}
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/win32
    BINARY_DIR ${win32_build}
    CMAKE_ARGS -G Ninja -DCMAKE_BUILD_TYPE=Debug
               -DCMAKE_C_FLAGS_DEBUG=${CMAKE_C_FLAGS_DEBUG} -DCMAKE_CXX_FLAGS_DEBUG=${CMAKE_CXX_FLAGS_DEBUG}
               -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
               -DKESTROVA_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DCMAKE_UNITY_BUILD=${CMAKE_UNITY_BUILD}
               -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j 2
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  add_dependencies(${suite} ${name})
  add_test(NAME ${name}_tests
    COMMAND ${PROJECT_SOURCE_DIR}/testing/win32/run_under_wine ${win32_build}/wineprefix ${win32_build}/${name}_tests.exe)
  # The first start of wine sets up its prefix, which takes a while.
  set_tests_properties(${name}_tests PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
endfunction()
