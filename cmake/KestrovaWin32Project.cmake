# What every cross-built Windows test project shares; included right after its
# project() call.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
# As in the parent build: no absolute checkout path in the objects, so the
# compiler cache serves every checkout.
add_compile_options(-ffile-prefix-map=${KESTROVA_SOURCE_DIR}=.)
# Unity batches as in the parent build: a test program's sources share one
# parse of GoogleTest.
include(${KESTROVA_SOURCE_DIR}/cmake/KestrovaUnityBuild.cmake)
kestrova_unity_build()
# Programs that need no DLLs beside them under wine.
add_link_options(-static -static-libgcc -static-libstdc++)
# Test helpers shared by the Windows test programs.
include_directories(${KESTROVA_SOURCE_DIR}/testing)
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00 NTDDI_VERSION=0x0A000000)

set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest googletest EXCLUDE_FROM_ALL)
