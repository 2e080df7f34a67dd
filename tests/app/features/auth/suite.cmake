# Recognition and the NAS's connection profile are asked of the fake NAS on
# loopback.
target_link_libraries(${name} PRIVATE kestrova_fake_nas)
