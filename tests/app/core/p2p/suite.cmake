# The client loads stand-ins of the P2P library copied into a folder per test.
add_dependencies(${name} kestrova_p2p_stub_full kestrova_p2p_stub_minimal)
target_compile_definitions(${name} PRIVATE
  KSV_STUB_FULL="$<TARGET_FILE:kestrova_p2p_stub_full>"
  KSV_STUB_MINIMAL="$<TARGET_FILE:kestrova_p2p_stub_minimal>")
target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
