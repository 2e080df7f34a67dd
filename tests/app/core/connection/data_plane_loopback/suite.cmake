# The data plane against real peers on loopback: NASes over HTTP and HTTPS,
# the cloud account API, and a direct session through the built P2P library to
# the fake NAS peer in a process of its own (the built-in STUN list of test
# builds names fixed loopback ports).
target_link_libraries(${name} PRIVATE kestrova_fake_nas kestrova_fake_cloud kestrova_p2p_testing)
add_dependencies(${name} kestrovap2p ksv_fake_nas_peer)
target_compile_definitions(${name} PRIVATE
  KSV_LIBRARY_PATH="$<TARGET_FILE:kestrovap2p>"
  KSV_FAKE_NAS_PEER_PROGRAM="$<TARGET_FILE:ksv_fake_nas_peer>")
set(suite_test_properties RESOURCE_LOCK p2p_default_stun_ports)
