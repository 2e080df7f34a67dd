# The account card store talks to the fake cloud account API on loopback.
target_link_libraries(${name} PRIVATE kestrova_fake_cloud)
