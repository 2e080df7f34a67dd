# Discovery talks to the fake mDNS responder and fake NASes on loopback.
target_link_libraries(${name} PRIVATE kestrova_fake_mdns kestrova_fake_nas)
