target_link_libraries(${name} PRIVATE kestrovap2p_internal)
target_compile_definitions(${name} PRIVATE KSV_FUZZ_CORPUS_DIR="${CMAKE_CURRENT_LIST_DIR}/corpus")

# With clang's libFuzzer at hand, the decoders are also fuzzed for a bounded
# time on every test run; the replay test above covers builds without it.
set(KESTROVA_FUZZ_SECONDS 10 CACHE STRING "Seconds each libFuzzer target runs under ctest")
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

if(KESTROVA_LIBFUZZER_WORKS)
  include(ExternalProject)
  set(fuzz_build ${CMAKE_BINARY_DIR}/p2p_fuzzers)
  set(fuzz_launcher "")
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(fuzz_launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  ExternalProject_Add(p2p_fuzzers
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/libfuzzer
    BINARY_DIR ${fuzz_build}
    CMAKE_ARGS -G Ninja -DCMAKE_CXX_COMPILER=${KESTROVA_CLANGXX} -DCMAKE_BUILD_TYPE=Debug
               -DKESTROVA_SOURCE_DIR=${CMAKE_SOURCE_DIR} ${fuzz_launcher}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j 2
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  add_dependencies(${name} p2p_fuzzers)
  foreach(target stun_parser answer_decoder)
    set(work ${fuzz_build}/corpus_${target})
    file(MAKE_DIRECTORY ${work})
    add_test(NAME p2p_fuzz_${target}
      COMMAND ${fuzz_build}/${target}_fuzzer -max_total_time=${KESTROVA_FUZZ_SECONDS} -timeout=10
              -rss_limit_mb=2048 -artifact_prefix=${fuzz_build}/${target}- ${work}
              ${CMAKE_CURRENT_LIST_DIR}/corpus/${target})
    set_tests_properties(p2p_fuzz_${target} PROPERTIES LABELS fuzz TIMEOUT 120)
  endforeach()
endif()
