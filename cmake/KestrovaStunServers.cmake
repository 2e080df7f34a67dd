# kestrova_check_stun_servers(<list>) stops the configure unless <list> is a
# ';'-separated list of STUN servers written host:port: the host a name
# (letters, digits, '-' and '.') or an IPv4 address, the port from 1 to 65535,
# no spaces. The list is compiled into the P2P library as it is, and an entry
# the library cannot read only shows later as a NAT probe that answers
# "unknown".
#
# Run as a script it checks one value:
#   cmake -DKESTROVA_DEFAULT_STUN_SERVERS=<list> -P KestrovaStunServers.cmake

function(kestrova_check_stun_servers servers)
  set(expected "expected host:port entries separated by ';', the host a name or an IPv4 address, \
the port from 1 to 65535, without spaces (for example \"stun.example.org:3478;192.0.2.1:19302\")")
  if(servers STREQUAL "")
    message(FATAL_ERROR "KESTROVA_DEFAULT_STUN_SERVERS names no server: ${expected}")
  endif()
  set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  set(octet "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")
  foreach(server IN LISTS servers)
    set(valid FALSE)
    if(server MATCHES "^([^:]+):([0-9]+)$")
      set(host "${CMAKE_MATCH_1}")
      set(port "${CMAKE_MATCH_2}")
      # A host of digits and dots only is an address and must be a valid one.
      if(host MATCHES "^[0-9.]+$")
        string(REGEX MATCH "^${octet}\\.${octet}\\.${octet}\\.${octet}$" host_ok "${host}")
      else()
        string(REGEX MATCH "^${label}(\\.${label})*$" host_ok "${host}")
      endif()
      string(LENGTH "${port}" port_digits)
      if(host_ok AND port_digits LESS_EQUAL 5 AND port GREATER_EQUAL 1 AND port LESS_EQUAL 65535)
        set(valid TRUE)
      endif()
    endif()
    if(NOT valid)
      message(FATAL_ERROR "KESTROVA_DEFAULT_STUN_SERVERS: the entry \"${server}\" is not a STUN server: ${expected}")
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kestrova_check_stun_servers("${KESTROVA_DEFAULT_STUN_SERVERS}")
endif()
