# Warnings for our own targets; third-party headers come in as system includes.
function(kestrova_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  # In a unity batch no source is the main file, so GCC flags every coroutine
  # frame that holds a file-local type, though the batch is its only home.
  if(CMAKE_UNITY_BUILD)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# The QML module of a layer: its QML files (those that begin with
# "pragma Singleton" registered as singletons) and the layer's C++ types marked
# QML_ELEMENT or QML_VALUE_TYPE. Call it after the target's sources are listed.
function(kestrova_qml_module target uri)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "QML_FILES")
  foreach(qml IN LISTS arg_QML_FILES)
    file(STRINGS ${qml} singleton_pragma LIMIT_COUNT 1 REGEX "^pragma Singleton")
    if(singleton_pragma)
      set_source_files_properties(${qml} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
    endif()
  endforeach()
  string(REPLACE "." "/" uri_path ${uri})
  qt_add_qml_module(${target} URI ${uri} VERSION 1.0 NO_PLUGIN RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path} IMPORT_PATH ${CMAKE_BINARY_DIR}/qml
    QML_FILES ${arg_QML_FILES})
  # The loader of the compiled QML includes the same Qt headers as the layer.
  kestrova_precompiled_headers(${target}_qmlcache app)
  # The generated type registration includes each QML_ELEMENT header by its bare name.
  get_target_property(sources ${target} SOURCES)
  foreach(header IN LISTS sources)
    if(header MATCHES "\\.h$")
      file(STRINGS ${header} qml_element LIMIT_COUNT 1 REGEX "QML_(NAMED_ELEMENT|ELEMENT|VALUE_TYPE)")
      if(qml_element)
        get_filename_component(header_dir ${header} ABSOLUTE)
        get_filename_component(header_dir ${header_dir} DIRECTORY)
        target_include_directories(${target} PRIVATE ${header_dir})
      endif()
    endif()
  endforeach()
endfunction()

# kestrova_test_path(<target> <macro> <path>): the sources of <target>, a test
# program, see <path> (a program, library or folder the tests use) as the
# string <macro>, relative to the program's folder;
# kestrova::testing::besideTestProgram() makes it whole again. Relative, the
# compile command is the same in every checkout, and so is its cache entry.
function(kestrova_test_path target macro path)
  target_compile_definitions(${target} PRIVATE
    "${macro}=\"$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${target}>>\"")
endfunction()
