target_link_libraries(${name} PRIVATE kestrova_fake_nas)
