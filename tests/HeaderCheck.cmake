# Every header of the deliverables compiles on its own: each one is included
# alone in a generated source, compiled with its deliverable's flags (without
# the precompiled headers that would hide a missing include). The objects are
# never linked; building them is the check. Part of the normal test build,
# unless P9K_HEADER_CHECK_BY_SCRIPT keeps them out of it: then only their
# compile commands are written, and scripts/include-check.py compiles the
# headers a change can have broken (each header alone costs seconds, and most
# commits touch few).
option(P9K_HEADER_CHECK "Compile every header of common/, components/ and kest/ on its own" ON)
option(P9K_HEADER_CHECK_BY_SCRIPT "Leave the header compiles to scripts/include-check.py" OFF)
if(P9K_HEADER_CHECK)
    # p9k_header_check(<folder below the source root> <library whose flags the headers use>)
    function(p9k_header_check folder library)
        if(NOT TARGET ${library})
            return()
        endif()
        file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${folder}
             ${CMAKE_SOURCE_DIR}/${folder}/*.h)
        set(sources)
        foreach(header ${headers})
            string(MAKE_C_IDENTIFIER "${header}" id)
            set(src ${CMAKE_CURRENT_BINARY_DIR}/header_check/${folder}/${id}.cpp)
            file(CONFIGURE OUTPUT ${src} CONTENT "#include \"${header}\"\n")
            list(APPEND sources ${src})
        endforeach()
        set(target p9k_header_check_${folder})
        if(P9K_HEADER_CHECK_BY_SCRIPT)
            add_library(${target} OBJECT EXCLUDE_FROM_ALL ${sources})
        else()
            add_library(${target} OBJECT ${sources})
        endif()
        target_link_libraries(${target} PRIVATE ${library})
        get_target_property(defines ${library} COMPILE_DEFINITIONS)
        if(defines)
            target_compile_definitions(${target} PRIVATE ${defines})
        endif()
        set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF UNITY_BUILD OFF
                                                   DISABLE_PRECOMPILE_HEADERS ON)
        p9k_warnings(${target})
    endfunction()
    p9k_header_check(common TorvelCommon)
    p9k_header_check(components TorvelComponents)
    p9k_header_check(kest kest_core)
endif()
