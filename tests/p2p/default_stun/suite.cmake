# The built-in STUN list of test builds names fixed loopback ports; this
# folder holds the one test that binds them.
target_link_libraries(${name} PRIVATE kestrova_p2p_testing)
