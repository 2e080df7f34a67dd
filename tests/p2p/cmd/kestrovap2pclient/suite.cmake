# The exports are tested the way the application uses them: the built shared
# library is loaded at run time and called through its C functions only. The
# NAS runs as a process of its own (its memory apart from the proxy's); the
# built-in STUN list of test builds names fixed loopback ports.
target_link_libraries(${name} PRIVATE kestrova_p2p_testing ${CMAKE_DL_LIBS})
add_dependencies(${name} kestrovap2p ksv_fake_nas_peer)
target_compile_definitions(${name} PRIVATE
  KSV_LIBRARY_PATH="$<TARGET_FILE:kestrovap2p>"
  KSV_FAKE_NAS_PEER_PROGRAM="$<TARGET_FILE:ksv_fake_nas_peer>")
set(suite_test_properties RESOURCE_LOCK p2p_default_stun_ports)
