# Compile commands that do not depend on where the checkout lies, so that the
# compiler cache filled by one checkout serves another (a fresh clone in CI).
# scripts/setup points ccache's base directory at the checkout, which turns the
# absolute paths of the commands into relative ones; what ccache cannot
# rewrite is taken care of here. Call after find_package(Qt6).
function(kestrova_share_compiler_cache)
  # Debug info and __FILE__ name the sources relative to the checkout.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
  # Qt6::Test defines the absolute build and source folder of every target
  # that links it, for QFINDTESTDATA and QTEST_MAIN, which the GoogleTest
  # suites do not use.
  get_target_property(definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${definitions}")
endfunction()
