# What the bindings are made of, generated from include/vorlex.h by cmake/bindgen at build time:
# the Python package's tables (_header.py, _failures.py) in a package tree of the build beside
# links to the hand-written modules, and the interface's description vorlex-abi.json, from which
# bindings made elsewhere (.NET) generate theirs. The Windows .def comes from the same generator
# (cmake/windows.cmake), the reference's result page too (cmake/docs.cmake).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VORLEX_BINDGEN ${PROJECT_SOURCE_DIR}/cmake/bindgen/bindgen.py)
file(GLOB VORLEX_BINDGEN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/bindgen/*.py)
set(VORLEX_BINDGEN_DEPENDS ${PROJECT_SOURCE_DIR}/include/vorlex.h ${VORLEX_BINDGEN_SOURCES})
if(NOT PROJECT_IS_TOP_LEVEL AND NOT VORLEX_BUILD_TESTS)
  return()
endif()

# The package as the tests and the tool's checks import it (PYTHONPATH=<build>/python): edits to the
# modules show at once through the links; a new module appears at the next build.
set(VORLEX_PYTHON_PACKAGE_DIR ${PROJECT_BINARY_DIR}/python)
file(GLOB _modules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/vorlex/*.py ${PROJECT_SOURCE_DIR}/python/vorlex/py.typed)
file(MAKE_DIRECTORY ${VORLEX_PYTHON_PACKAGE_DIR}/vorlex)
foreach(_module IN LISTS _modules)
  get_filename_component(_name ${_module} NAME)
  file(CREATE_LINK ${_module} ${VORLEX_PYTHON_PACKAGE_DIR}/vorlex/${_name} SYMBOLIC)
endforeach()

set(_generated ${VORLEX_PYTHON_PACKAGE_DIR}/vorlex/_header.py ${VORLEX_PYTHON_PACKAGE_DIR}/vorlex/_failures.py
    ${PROJECT_BINARY_DIR}/vorlex-abi.json)
add_custom_command(OUTPUT ${_generated}
  COMMAND Python3::Interpreter ${VORLEX_BINDGEN} ${PROJECT_SOURCE_DIR}/include/vorlex.h
          --python ${VORLEX_PYTHON_PACKAGE_DIR}/vorlex --json ${PROJECT_BINARY_DIR}/vorlex-abi.json
  DEPENDS ${VORLEX_BINDGEN_DEPENDS}
  COMMENT "Bindings' tables from vorlex.h" VERBATIM)
add_custom_target(vorlex_bindings ALL DEPENDS ${_generated})

if(VORLEX_BUILD_TESTS AND VORLEX_PLATFORM STREQUAL "posix" AND NOT VORLEX_SANITIZE)
  # The generator checks the .def against the symbols of the shared library, read with nm.
  add_test(NAME bindgen COMMAND Python3::Interpreter -m unittest discover -s ${PROJECT_SOURCE_DIR}/cmake/bindgen -p "test_*.py")
  set_tests_properties(bindgen PROPERTIES ENVIRONMENT "VORLEX_LIBRARY=$<TARGET_FILE:vorlex>;PYTHONDONTWRITEBYTECODE=1")
endif()
