# DAX_SANITIZE applies the listed sanitizers to every target, the library and its tests alike,
# so that a fault in the library is caught from whichever side reaches it.
if(DAX_SANITIZE)
  set(_dax_sanitize_flags -fsanitize=${DAX_SANITIZE} -fno-omit-frame-pointer)
  if(DAX_SANITIZE MATCHES "undefined")
    list(APPEND _dax_sanitize_flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_dax_sanitize_flags})
  add_link_options(${_dax_sanitize_flags})
endif()
