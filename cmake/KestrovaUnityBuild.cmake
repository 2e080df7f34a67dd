# Unity batches: a target's C++ sources compile in batches, so that the heavy
# headers and the templates they instantiate are compiled once per batch rather
# than once per file. CMake's own batches include each source by its absolute
# path, so their text differs in every checkout and the compiler cache misses
# them in a fresh clone; these include each source relative to the batch file,
# which is the same text wherever the checkout lies.
#
# A target's UNITY_BUILD_BATCH_SIZE sets the number of sources per batch, as
# for CMake's own (0: all in one; unset: 8). Sources that CMake would keep out
# of a batch (SKIP_UNITY_BUILD_INCLUSION, their own compile options,
# definitions or include folders) compile alone here too.

include(${CMAKE_CURRENT_LIST_DIR}/KestrovaTargetWalk.cmake)

function(kestrova_unity_batch_member out target source)
  set(${out} OFF PARENT_SCOPE)
  if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cxx|cc)$")
    return()
  endif()
  # Source properties belong to the target's folder: a source that another
  # target of the folder already batched reads as a header there.
  get_target_property(source_dir ${target} SOURCE_DIR)
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE absolute)
  get_source_file_property(batched ${absolute} TARGET_DIRECTORY ${target} KESTROVA_UNITY_BATCHED)
  if(batched)
    set(${out} ON PARENT_SCOPE)
    return()
  endif()
  foreach(property IN ITEMS SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY COMPILE_OPTIONS COMPILE_DEFINITIONS
                            COMPILE_FLAGS INCLUDE_DIRECTORIES)
    get_source_file_property(value ${absolute} TARGET_DIRECTORY ${target} ${property})
    if(value)
      return()
    endif()
  endforeach()
  set(${out} ON PARENT_SCOPE)
endfunction()

# The batch files of <target>; its sources stay listed (for moc and IDEs) but
# compile only through their batch.
function(kestrova_unity_batches target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  # CMake's own batches would name the sources by absolute path.
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(batch_size ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT batch_size AND NOT batch_size STREQUAL "0")
    set(batch_size 8)
  endif()
  set(members "")
  foreach(source IN LISTS sources)
    kestrova_unity_batch_member(member ${target} ${source})
    if(member)
      list(APPEND members ${source})
    endif()
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()
  if(batch_size EQUAL 0)
    set(batch_size ${count})
  endif()

  set(batch_dir ${binary_dir}/${target}_unity)
  set(batch_files "")
  set(index 0)
  set(content "")
  foreach(source IN LISTS members)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE absolute)
    file(RELATIVE_PATH relative ${batch_dir} ${absolute})
    string(APPEND content "#include \"${relative}\"\n")
    set_source_files_properties(${absolute} TARGET_DIRECTORY ${target} PROPERTIES
      HEADER_FILE_ONLY ON KESTROVA_UNITY_BATCHED ON)
    math(EXPR index "${index} + 1")
    math(EXPR position "${index} % ${batch_size}")
    if(position EQUAL 0 OR index EQUAL count)
      list(LENGTH batch_files batch)
      set(batch_file ${batch_dir}/unity_${batch}.cxx)
      # Written only when the text changes, so a reconfigure rebuilds nothing.
      file(CONFIGURE OUTPUT ${batch_file} CONTENT "${content}" @ONLY)
      list(APPEND batch_files ${batch_file})
      set(content "")
    endif()
  endforeach()
  # Batches of an earlier, larger split would only mislead.
  file(GLOB stale_files ${batch_dir}/unity_*.cxx)
  list(REMOVE_ITEM stale_files ${batch_files})
  if(stale_files)
    file(REMOVE ${stale_files})
  endif()
  target_sources(${target} PRIVATE ${batch_files})
endfunction()

function(kestrova_unity_batches_in directory)
  kestrova_targets_below(targets ${directory})
  foreach(target IN LISTS targets)
    kestrova_unity_batches(${target})
  endforeach()
endfunction()

# Batches every target of the project once all are defined (at the end of the
# top-level CMakeLists, after Qt has added its generated sources).
function(kestrova_unity_build)
  if(CMAKE_UNITY_BUILD)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kestrova_unity_batches_in ${CMAKE_SOURCE_DIR})
  endif()
endfunction()
