# Fails when a register descriptor is written as a literal anywhere in lib/ and sim/ but the
# register map (lib/abi), or twice there. Code names registers by the map's names, so that a
# register's descriptor is written once and the library, the virtual board and the register
# dump cannot drift apart.
#
# A descriptor-shaped literal has eight hexadecimal digits: an ordinary register (width 1 to 4,
# space 0 to 3: 0x0W0Sxxxx) or one in the second memory region (0x3xxxxxxx). Bit masks are
# written without leading zeros, so they do not take this shape.

set(hex "[0-9a-fA-F]")
set(ordinary "0[xX]0[1-4]0[0-3]${hex}${hex}${hex}${hex}")
set(region "0[xX]3${hex}${hex}${hex}${hex}${hex}${hex}${hex}")
set(shape "(${ordinary}|${region})${hex}*")

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${SOURCE}
  ${SOURCE}/lib/*.h ${SOURCE}/lib/*.c ${SOURCE}/lib/*.cpp
  ${SOURCE}/sim/*.h ${SOURCE}/sim/*.c ${SOURCE}/sim/*.cpp)

set(problems "")
set(count 0)
foreach(path IN LISTS sources)
  file(STRINGS ${SOURCE}/${path} lines REGEX "${shape}")
  string(REGEX MATCHALL "${shape}" found "${lines}")
  foreach(literal IN LISTS found)
    string(LENGTH "${literal}" length)
    if(NOT length EQUAL 10)
      continue() # a longer number that merely starts like a descriptor
    endif()
    string(TOLOWER "${literal}" literal)
    math(EXPR count "${count} + 1")
    if(NOT path MATCHES "^lib/abi/")
      string(APPEND problems "\n  ${path}: ${literal} is written outside the register map; "
                             "give it a name in lib/abi/register_map.h and use the name")
    endif()
    if(DEFINED seen_${literal})
      string(APPEND problems "\n  ${path}: ${literal} is already written in ${seen_${literal}}; "
                             "use that name")
    else()
      set(seen_${literal} ${path})
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Register descriptors must be written once, in lib/abi:${problems}")
endif()
if(count EQUAL 0)
  message(FATAL_ERROR "no register descriptor found under ${SOURCE}/lib: the scan looks in the wrong place")
endif()
message(STATUS "${count} register descriptors, each written once in lib/abi")
