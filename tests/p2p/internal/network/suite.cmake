target_link_libraries(${name} PRIVATE kestrovap2p_internal)
