# Discovery talks to the fake mDNS responder and fake NASes on loopback.
target_link_libraries(${name} PRIVATE kestrova_fake_mdns kestrova_fake_nas)
# Sweeps and knocks reach fake NASes on the fixed NAS ports.
set(suite_test_properties RESOURCE_LOCK kestrova_nas_ports)
# The stand-in NAS program is started by one test.
add_dependencies(${name} kestrova-devnas)
target_compile_definitions(${name} PRIVATE KESTROVA_DEVNAS_PATH="$<TARGET_FILE:kestrova-devnas>")
