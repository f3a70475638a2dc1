# One sanitizer set for the whole build tree, so every library and test agrees on the runtime.
if(NEM_SANITIZERS)
    add_compile_options(-fsanitize=${NEM_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${NEM_SANITIZERS})
endif()
