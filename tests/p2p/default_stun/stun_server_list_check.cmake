# Runs the configure-time check of the built-in STUN list (CHECK_SCRIPT) on
# good and bad values, each in a cmake process of its own as a configure runs
# it. In the tables '|' stands for the list separator ';'.

set(failures 0)

function(fail message)
  message(SEND_ERROR "${message}")
  math(EXPR count "${failures} + 1")
  set(failures ${count} PARENT_SCOPE)
endfunction()

function(run_check row code_var message_var)
  string(REPLACE "|" ";" value "${row}")
  execute_process(COMMAND ${CMAKE_COMMAND} "-DKESTROVA_DEFAULT_STUN_SERVERS=${value}" -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE code ERROR_VARIABLE output)
  # CMake wraps long messages; compare them on one line.
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  set(${code_var} "${code}" PARENT_SCOPE)
  set(${message_var} "${output}" PARENT_SCOPE)
endfunction()

# A refusal names what is wrong and the form expected.
function(expect_refused row said)
  run_check("${row}" code output)
  string(FIND "${output}" "${said}" said_at)
  string(FIND "${output}" "expected host:port entries separated by ';', the host a name or an IPv4 address, \
the port from 1 to 65535, without spaces" form_at)
  if(code EQUAL 0 OR said_at EQUAL -1 OR form_at EQUAL -1)
    fail("\"${row}\": exit ${code}, expected a message with '${said}': ${output}")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

foreach(row IN ITEMS
    "stun.l.google.com:19302|stun.cloudflare.com:3478"
    "127.0.0.2:3478|127.0.0.3:3478"
    "localhost:1"
    "stun-1.example.org:65535"
    "192.0.2.1:3478|stun.example.org:19302")
  run_check("${row}" code output)
  if(NOT code EQUAL 0)
    fail("refused a good list \"${row}\": ${output}")
  endif()
endforeach()

# value => the entry the message names
foreach(row IN ITEMS
    "stun.a.org:19302,stun.b.org:3478 => stun.a.org:19302,stun.b.org:3478"
    "stun.a.org:3478| stun.b.org:3478 =>  stun.b.org:3478"
    "stun.a.org :3478 => stun.a.org :3478"
    "stun.a.org:3478||stun.b.org:3478 => "
    "stun.a.org => stun.a.org"
    "stun.a.org:0 => stun.a.org:0"
    "stun.a.org:65536 => stun.a.org:65536"
    "stun.a.org:34x8 => stun.a.org:34x8"
    "256.1.1.1:3478 => 256.1.1.1:3478"
    "192.0.2:3478 => 192.0.2:3478"
    "[2001:db8::1]:3478 => [2001:db8::1]:3478"
    "-stun.a.org:3478 => -stun.a.org:3478"
    "stun_a.org:3478 => stun_a.org:3478")
  string(FIND "${row}" " => " arrow)
  string(SUBSTRING "${row}" 0 ${arrow} value)
  math(EXPR entry_at "${arrow} + 4")
  string(SUBSTRING "${row}" ${entry_at} -1 entry)
  expect_refused("${value}" "the entry \"${entry}\" is not a STUN server")
endforeach()
expect_refused("" "names no server")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
