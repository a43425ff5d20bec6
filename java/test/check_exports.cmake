# Lists the functions libdaxcl (LIB) exports and compares them with the binding's: the seven
# native methods, named for the package PACKAGE as a JVM looks them up, and the four plain
# entry points of the serial half.
execute_process(COMMAND ${NM} -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(exported)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ T (.+)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()

string(REPLACE "_" "_1" mangled "${PACKAGE}")
string(REPLACE "." "_" mangled "${mangled}")
set(expected closedevice opendevice sendCommand writeCommand)
foreach(method CLImage_close CLImage_getImage CLImage_setup CLImage_start
               CLSerial_closeConnection CLSerial_sendCommand CLSerial_writeCommand)
  list(APPEND expected Java_${mangled}_${method})
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "libdaxcl exports\n  ${exported}\nnot\n  ${expected}")
endif()
