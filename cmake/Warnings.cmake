option(NEM_WERROR "Treat compiler warnings as errors" ON)

# Warnings for our own targets only; third-party headers come in as system includes.
function(nem_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wsign-conversion -Wold-style-cast)
    if(NEM_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
