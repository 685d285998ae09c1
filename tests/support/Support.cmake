# Test support beyond the support library: the Qt printers every test source
# gets, and the test catalogue of the gettext check.

# GoogleTest prints Qt texts readably in every test program (see QtPrinters.h).
target_compile_options(p9k_test_support INTERFACE
    "SHELL:-include ${CMAKE_CURRENT_SOURCE_DIR}/support/QtPrinters.h")

# The test catalogues are compiled beside the test programs, where the text
# domains are bound, like the product's own.
file(GLOB P9K_TEST_PO CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/locale/*/*.po)
set(P9K_TEST_MO)
foreach(po ${P9K_TEST_PO})
    get_filename_component(domain ${po} NAME_WE)
    get_filename_component(langdir ${po} DIRECTORY)
    get_filename_component(lang ${langdir} NAME)
    set(mo ${P9K_BIN_DIR}/locale/${lang}/LC_MESSAGES/${domain}.mo)
    add_custom_command(OUTPUT ${mo}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${P9K_BIN_DIR}/locale/${lang}/LC_MESSAGES
        COMMAND ${MSGFMT_EXECUTABLE} --check -o ${mo} ${po}
        DEPENDS ${po} COMMENT "msgfmt test catalogue ${lang}/${domain}")
    list(APPEND P9K_TEST_MO ${mo})
endforeach()
add_custom_target(p9k_test_catalogues DEPENDS ${P9K_TEST_MO})
add_dependencies(tests_common p9k_test_catalogues translations)
# The gettext check defines the text domain of _() before its first include,
# so it never shares a unity source with others.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/common/core/TextDomainTest.cpp PROPERTIES
    SKIP_UNITY_BUILD_INCLUSION ON)
