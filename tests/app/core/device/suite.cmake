# Probes talk to fake NASes on loopback addresses of their own.
target_link_libraries(${name} PRIVATE kestrova_fake_nas)
