# One sanitizer set for the whole build tree, so every library and test agrees on the runtime.
if(NEM_SANITIZERS)
    add_compile_options(-fsanitize=${NEM_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${NEM_SANITIZERS})
    if(NEM_SANITIZERS MATCHES "thread")
        # ThreadSanitizer cannot follow Asio's standalone fences around handler calls; the handler
        # queue is mutex-protected anyway, so plain blocks lose nothing and keep reports precise.
        add_compile_definitions(BOOST_ASIO_DISABLE_FENCED_BLOCK)
    endif()
endif()
