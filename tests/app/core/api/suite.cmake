# The NAS API clients and the cloud client talk to the fake NAS and the fake
# cloud account API on loopback.
target_link_libraries(${name} PRIVATE kestrova_fake_nas kestrova_fake_cloud)
