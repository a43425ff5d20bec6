# The virtual board is built with an include path that reaches the board interface (lib/abi)
# and nothing else of the library. Compiles a probe with that include path: the board interface
# must be found, and every other part of the library (its internals and the public headers,
# whose types the virtual board must not depend on) must not.

string(REPLACE "|" ";" includes "${INCLUDES}")
set(flags -std=c++20 -fsyntax-only)
foreach(dir IN LISTS includes)
  list(APPEND flags "-I${dir}")
endforeach()
file(MAKE_DIRECTORY ${WORK})

# Returns in `ok` whether a file that includes `header` compiles; `out` holds the diagnostics.
function(probe header)
  string(MAKE_C_IDENTIFIER "${header}" name)
  file(WRITE ${WORK}/${name}.cpp "#include \"${header}\"\nint main() { return 0; }\n")
  execute_process(COMMAND ${CXX} ${flags} ${WORK}/${name}.cpp RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(out "${out}" PARENT_SCOPE)
  if(rc EQUAL 0)
    set(ok TRUE PARENT_SCOPE)
  else()
    set(ok FALSE PARENT_SCOPE)
  endif()
endfunction()

foreach(header driver_abi.h driver_connection.h register_map.h register_labels.h)
  probe(${header})
  if(NOT ok)
    message(FATAL_ERROR "the virtual board cannot include the board interface's ${header}:\n${out}")
  endif()
endforeach()

foreach(header core/platform.h core/driver_command.h camera/config_internal.h libqor.h libdax.h
               dax_dependent.h qorinc.h)
  probe(${header})
  if(ok)
    message(FATAL_ERROR "the virtual board can include ${header}; its include path must hold "
                        "only lib/abi (include path: ${INCLUDES})")
  endif()
  if(NOT out MATCHES "${header}: No such file")
    message(FATAL_ERROR "probing ${header} failed for another reason than a missing file:\n${out}")
  endif()
endforeach()
message(STATUS "the virtual board reaches lib/abi and nothing else of the library")
