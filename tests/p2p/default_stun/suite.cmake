# The built-in STUN list of test builds names fixed loopback ports; the tests
# of this folder bind them, one at a time.
target_link_libraries(${name} PRIVATE kestrova_p2p_testing)
set(suite_test_properties RESOURCE_LOCK p2p_default_stun_ports)
