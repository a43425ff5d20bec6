# Installs libdax into a scratch prefix and builds the C example against it twice, through the
# CMake package and through pkg-config, then runs both on the virtual board.
# Each run works in a directory of its own, so two runs of the suite in one build tree never
# install over each other; a failed run's directory stays for inspection.
string(TIMESTAMP now "%s%f")
string(RANDOM LENGTH 8 salt)
set(WORK ${WORK}/run-${now}-${salt})
set(prefix ${WORK}/prefix)

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGV}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${EXAMPLE} -B ${WORK}/cmake-build -G Ninja -DCMAKE_PREFIX_PATH=${prefix}
    "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK}/cmake-build)

set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags --libs libdax)
string(STRIP "${last_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(cflags UNIX_COMMAND "${FLAGS}")
run(${CC} -std=c99 ${cflags} ${EXAMPLE}/open_board.c ${pc_flags} -Wl,-rpath,${prefix}/lib
    -o ${WORK}/open_board_pc)

set(ENV{QORSIM} 1)
set(ENV{QORSIM_DIR} ${WORK}/qorsim)
foreach(program ${WORK}/cmake-build/open_board ${WORK}/open_board_pc)
  run(${program} dax0_1)
  if(NOT last_output MATCHES "dax0_1: device id 52, 3 DMA channels, /dev/dax0_1")
    message(FATAL_ERROR "${program} printed: ${last_output}")
  endif()
endforeach()
# The Java binding: its library where Debian's JVMs look, its classes with the other jars.
if(JAVA)
  foreach(file lib/jni/libdaxcl.so share/java/libdaxcl.jar)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "the installation has no ${file}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${WORK})
