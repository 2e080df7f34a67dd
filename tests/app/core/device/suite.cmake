# Probes talk to fake NASes on loopback addresses of their own; some listen on
# the fixed NAS ports 7070 to 7079.
target_link_libraries(${name} PRIVATE kestrova_fake_nas)
set(suite_test_properties RESOURCE_LOCK kestrova_nas_ports)
