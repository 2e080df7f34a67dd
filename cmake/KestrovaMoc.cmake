# moc preprocesses every header it finds on its include path, and AutoMoc
# hands it the compiler's own include folders too, so each run read the whole
# C++ library behind the Qt headers: two thirds of its time, for nothing that
# a Qt class declaration needs. Every target's moc runs through a wrapper that
# drops those folders; what moc writes stays the same, byte for byte.
# Call after find_package(Qt6).
function(kestrova_lean_moc)
  set(folders ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  if(NOT folders)
    return()
  endif()
  # The wrapper's case pattern: "-I<folder>"|"-I<folder>"|...
  list(TRANSFORM folders REPLACE "^(.+)$" "\"-I\\1\"")
  list(JOIN folders "|" skipped_folders)
  get_target_property(moc Qt6::moc LOCATION)
  set(wrapper ${CMAKE_BINARY_DIR}/kestrova_moc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/kestrova_moc.in ${wrapper} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set_property(GLOBAL PROPERTY kestrova_moc_wrapper ${wrapper})
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kestrova_lean_moc_in ${CMAKE_SOURCE_DIR})
endfunction()

function(kestrova_lean_moc_in directory)
  get_property(wrapper GLOBAL PROPERTY kestrova_moc_wrapper)
  kestrova_targets_below(targets ${directory})
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
endfunction()
