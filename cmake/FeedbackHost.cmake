# The host of the feedback service as the build sets it: empty (no feedback),
# or "host[:port]" where the host is a name, an IPv4 address or a bracketed
# IPv6 address and the port lies from 1 to 65535. Always reached over https:
# a scheme, a path or credentials have no place in it.
#
# Included by app/CMakeLists.txt; run on its own, as
#   cmake -DTARVELO_FEEDBACK_HOST=<value> -P cmake/FeedbackHost.cmake
# it checks one value (the tests use that).

function(tarvelo_check_feedback_host value)
  if(value STREQUAL "")
    return()
  endif()
  if(NOT value MATCHES "^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.-]+)(:([0-9]+))?$")
    message(FATAL_ERROR "TARVELO_FEEDBACK_HOST must be host or host:port (https is implied), not \"${value}\"")
  endif()
  if(CMAKE_MATCH_2)
    set(port "${CMAKE_MATCH_3}")
    string(LENGTH "${port}" digits)
    if(digits GREATER 5 OR port LESS 1 OR port GREATER 65535)
      message(FATAL_ERROR "TARVELO_FEEDBACK_HOST: the port of \"${value}\" must lie from 1 to 65535")
    endif()
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tarvelo_check_feedback_host("${TARVELO_FEEDBACK_HOST}")
endif()
