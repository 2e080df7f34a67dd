target_link_libraries(${name} PRIVATE kestrova_p2p_testing)
# The two-process punch test starts the fake NAS peer program.
add_dependencies(${name} ksv_fake_nas_peer)
target_compile_definitions(${name} PRIVATE KSV_FAKE_NAS_PEER_PROGRAM="$<TARGET_FILE:ksv_fake_nas_peer>")
