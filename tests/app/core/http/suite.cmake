# The HTTP client is tested against the fake NAS on loopback.
target_link_libraries(${name} PRIVATE kestrova_fake_nas)
