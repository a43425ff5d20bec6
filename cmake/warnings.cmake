# Warnings every target of the project is built with; the tree stays clean under them.
function(dax_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wformat=2 -Wno-format-nonliteral
    # Designated initialisers leave members to their defaults on purpose.
    -Wno-missing-field-initializers)
endfunction()
