# The event stream is read from the fake NAS on loopback.
target_link_libraries(${name} PRIVATE kestrova_fake_nas)
