# Test support beyond the support library: the Qt printers every test source
# gets, and the test catalogue of the gettext check.

# GoogleTest prints Qt texts readably in every test program (see QtPrinters.h);
# every test program can therefore reach Qt's headers.
target_link_libraries(p9k_test_support PUBLIC Qt6::Core)
target_compile_options(p9k_test_support INTERFACE
    "SHELL:-include ${CMAKE_CURRENT_SOURCE_DIR}/support/QtPrinters.h")

# The test catalogues go beside the test programs, like the product's own.
file(GLOB P9K_TEST_PO CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/locale/*/*.po)
p9k_catalogues(p9k_test_catalogues ${P9K_TEST_PO})
add_dependencies(tests_common p9k_test_catalogues translations)
