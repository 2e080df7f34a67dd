# libFuzzer programs of a test folder: built by clang in a project of their
# own (the parent build may use another compiler), each run for
# KESTROVA_FUZZ_SECONDS by ctest under the label "fuzz", over a work corpus in
# the build tree seeded from <corpus dir>/<target>. Without a clang that can
# build libFuzzer programs nothing is added: the folder's corpus replay test
# covers such builds.
#
#   kestrova_fuzz_targets(<name>
#     SOURCE_DIR <libFuzzer project>   # its CMakeLists builds <target>_fuzzer for each target
#     CORPUS_DIR <corpus dir>
#     SUITE <test program>             # built after the fuzzers (so `ctest` finds them)
#     TARGETS <target>...)
# Tests are named <name>_<target>; the project is <name>ers, built in
# <build>/<name>ers.
set(KESTROVA_FUZZ_SECONDS 10 CACHE STRING "Seconds each libFuzzer target runs under ctest")

function(kestrova_fuzz_targets name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SOURCE_DIR;CORPUS_DIR;SUITE" "TARGETS")
  find_program(KESTROVA_CLANGXX NAMES clang++ clang++-14)
  if(KESTROVA_CLANGXX AND NOT DEFINED KESTROVA_LIBFUZZER_WORKS)
    set(probe ${CMAKE_BINARY_DIR}/libfuzzer_probe)
    file(WRITE ${probe}.cpp "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n")
    execute_process(COMMAND ${KESTROVA_CLANGXX} -fsanitize=fuzzer ${probe}.cpp -o ${probe}
      RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    if(probe_result EQUAL 0)
      set(KESTROVA_LIBFUZZER_WORKS ON CACHE INTERNAL "clang can build libFuzzer programs")
    else()
      set(KESTROVA_LIBFUZZER_WORKS OFF CACHE INTERNAL "clang can build libFuzzer programs")
    endif()
  endif()
  if(NOT KESTROVA_LIBFUZZER_WORKS)
    return()
  endif()

  include(ExternalProject)
  set(fuzz_build ${CMAKE_BINARY_DIR}/${name}ers)
  set(fuzz_launcher "")
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(fuzz_launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  ExternalProject_Add(${name}ers
    SOURCE_DIR ${arg_SOURCE_DIR}
    BINARY_DIR ${fuzz_build}
    CMAKE_ARGS -G Ninja -DCMAKE_CXX_COMPILER=${KESTROVA_CLANGXX} -DCMAKE_BUILD_TYPE=Debug
               -DCMAKE_CXX_FLAGS_DEBUG=${CMAKE_CXX_FLAGS_DEBUG}
               -DKESTROVA_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DCMAKE_UNITY_BUILD=${CMAKE_UNITY_BUILD} ${fuzz_launcher}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j 2
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  add_dependencies(${arg_SUITE} ${name}ers)
  foreach(target IN LISTS arg_TARGETS)
    set(work ${fuzz_build}/corpus_${target})
    file(MAKE_DIRECTORY ${work})
    add_test(NAME ${name}_${target}
      COMMAND ${fuzz_build}/${target}_fuzzer -max_total_time=${KESTROVA_FUZZ_SECONDS} -timeout=10
              -rss_limit_mb=2048 -artifact_prefix=${fuzz_build}/${target}- ${work}
              ${arg_CORPUS_DIR}/${target})
    set_tests_properties(${name}_${target} PROPERTIES LABELS fuzz TIMEOUT 120)
  endforeach()
endfunction()
