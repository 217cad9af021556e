# Helpers that give every library the same shape: sources are the folder's own .cpp files,
# tests live in tests/ beside them (one GoogleTest binary per library), benchmarks in bench/.

# clang (the fuzzing build) knows no "=local" form of -Wshadow.
set(shadow_warning "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(shadow_warning -Wshadow=local)
endif()
set(BRANNOCH_WARNINGS -Wall -Wextra -Wpedantic ${shadow_warning} -Wnon-virtual-dtor -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports false overlaps in std::string concatenation at -O2/-O3 (GCC bug 105329).
  list(APPEND BRANNOCH_WARNINGS -Wno-restrict)
  # It also takes a std::vector's growth inlined at -O3 for a write past its end or a read of an
  # empty region (-Warray-bounds, -Wstringop-overflow, -Wstringop-overread; GCC bugs 106199 and
  # 107852): still reported, no longer fatal, so the release build goes through.
  list(APPEND BRANNOCH_WARNINGS -Wno-error=array-bounds -Wno-error=stringop-overflow
       -Wno-error=stringop-overread)
endif()

function(brannoch_apply_options target)
  target_compile_options(${target} PRIVATE ${BRANNOCH_WARNINGS})
  if(BRANNOCH_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
endfunction()

if(BRANNOCH_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    # -O1 keeps the sanitizer build quick enough to run every test in CI.
    add_compile_options(-O1)
  endif()
  # g++ 12 reports false "may be used uninitialized" inside the standard library (std::regex,
  # std::function) when the sanitizers instrument optimised code.
  list(APPEND BRANNOCH_WARNINGS -Wno-maybe-uninitialized)
endif()

if(BRANNOCH_FUZZ)
  # Coverage feedback for libFuzzer in every library; the harnesses link the fuzzer runtime
  # (fuzz/CMakeLists.txt). Any sanitizer report ends the run, so that the fuzzer records it.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BRANNOCH_FUZZ needs clang (CC=clang CXX=clang++); see scripts/fuzz.sh")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g -O1)
  add_link_options(-fsanitize=address,undefined)
endif()

# brannoch_library(NAME <target> [DEPS <targets...>] [EXTRA_SOURCES <files...>] [SERVER_TESTS])
# SERVER_TESTS: the suites named DbServer* need the test database (scripts/services/); they run
# as a test of their own, <target>_tests_dbserver, labelled "dbserver".
function(brannoch_library)
  cmake_parse_arguments(ARG "SERVER_TESTS" "NAME" "DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND sources ${ARG_EXTRA_SOURCES})
  if(NOT sources)
    # A folder whose units have not landed yet still yields a real archive, so that every
    # target can link it the same way.
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_empty.cpp)
    file(WRITE ${placeholder} "// ${ARG_NAME} has no units yet.\n")
    set(sources ${placeholder})
  endif()
  add_library(${ARG_NAME} STATIC ${sources})
  brannoch_apply_options(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})

  if(BRANNOCH_TESTS)
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(test_sources)
      set(test_target ${ARG_NAME}_tests)
      add_executable(${test_target} ${test_sources})
      brannoch_apply_options(${test_target})
      brannoch_link_whole(${test_target} ${ARG_NAME})
      target_link_libraries(${test_target} PRIVATE GTest::gmock GTest::gtest_main)
      if(ARG_SERVER_TESTS)
        add_test(NAME ${test_target} COMMAND ${test_target} --gtest_filter=-DbServer*)
        add_test(NAME ${test_target}_dbserver COMMAND ${test_target} --gtest_filter=DbServer*)
        set_tests_properties(${test_target}_dbserver PROPERTIES LABELS dbserver
          ENVIRONMENT "BRANNOCH_SOURCE_DIR=${PROJECT_SOURCE_DIR};BRANNOCH_BINARY_DIR=${PROJECT_BINARY_DIR}")
      else()
        add_test(NAME ${test_target} COMMAND ${test_target})
      endif()
      set_tests_properties(${test_target} PROPERTIES
        ENVIRONMENT "BRANNOCH_SOURCE_DIR=${PROJECT_SOURCE_DIR};BRANNOCH_BINARY_DIR=${PROJECT_BINARY_DIR}")
    endif()
  endif()

  if(BRANNOCH_BENCHMARKS)
    file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
    if(bench_sources)
      add_executable(${ARG_NAME}_bench ${bench_sources})
      brannoch_apply_options(${ARG_NAME}_bench)
      target_link_libraries(${ARG_NAME}_bench PRIVATE ${ARG_NAME} benchmark::benchmark_main)
    endif()
  endif()
endfunction()

# brannoch_python_test(NAME <name> SCRIPT <file.py> [ARGS ...] [LABELS ...] [PROPERTIES ...])
# Scripts check our outputs with independent readers; they run under Debian's python3, through
# scripts/peers.py, so that a reader or program they lack fails them with the package to install.
function(brannoch_python_test)
  cmake_parse_arguments(ARG "" "NAME;SCRIPT" "ARGS;LABELS;PROPERTIES" ${ARGN})
  if(NOT BRANNOCH_TESTS)
    return()
  endif()
  add_test(NAME ${ARG_NAME}
           COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/peers.py run ${ARG_SCRIPT} ${ARG_ARGS})
  set_tests_properties(${ARG_NAME} PROPERTIES
    ENVIRONMENT "BRANNOCH_SOURCE_DIR=${PROJECT_SOURCE_DIR};BRANNOCH_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(ARG_LABELS)
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  # A clean clone has no timings of earlier runs: the slow tests start first, so that the
  # longest of them does not start last and keep the whole run waiting.
  if("slow" IN_LIST ARG_LABELS)
    set_tests_properties(${ARG_NAME} PROPERTIES COST 150)
  endif()
  if(ARG_PROPERTIES)
    set_tests_properties(${ARG_NAME} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()

# brannoch_link_whole(<target> <libraries...>)
# Links whole archives so that the registration units (classes created by name) of those
# libraries run before main even when nothing refers to them directly.
function(brannoch_link_whole target)
  set(items "LINKER:--whole-archive")
  foreach(lib IN LISTS ARGN)
    list(APPEND items "$<TARGET_FILE:${lib}>")
  endforeach()
  list(APPEND items "LINKER:--no-whole-archive")
  target_link_options(${target} PRIVATE ${items})
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()

# brannoch_link_registrations(<target> <libraries...>)
# Links further libraries whole into a target that brannoch_link_whole already links (a test
# binary whose code creates classes of lower libraries by name). One SHELL: option, because
# CMake drops a repeated --whole-archive flag of a second list.
function(brannoch_link_registrations target)
  set(option "SHELL:-Wl,--whole-archive")
  foreach(lib IN LISTS ARGN)
    string(APPEND option " $<TARGET_FILE:${lib}>")
  endforeach()
  string(APPEND option " -Wl,--no-whole-archive")
  target_link_options(${target} PRIVATE "${option}")
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()

# brannoch_xpg_units(TARGET <library> [DESCRIPTIONS <unit.toml...>] [TEST_DESCRIPTIONS <file...>])
# Generates the element classes of each unit (tools/xpgcodegen) into
# ${PROJECT_BINARY_DIR}/generated/<folder>, where "<folder>/<unit>.h" is found on every target's
# include path, and adds them to the library; each unit's round-trip test joins the library's
# test binary. TEST_DESCRIPTIONS (paths relative to the folder) are units of the test binary only.
# A unit is its named file and every <unit>.*.toml beside it (one .cpp each); the generator's
# depfile names the descriptions of the units it imports, so a change there regenerates too.
function(brannoch_xpg_units)
  cmake_parse_arguments(ARG "" "TARGET" "DESCRIPTIONS;TEST_DESCRIPTIONS" ${ARGN})
  file(GLOB generator CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/xpgcodegen/*.py)
  set(tests ${ARG_TARGET}_tests)
  foreach(description IN LISTS ARG_DESCRIPTIONS ARG_TEST_DESCRIPTIONS)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${description})
    get_filename_component(unit ${source} NAME_WE)
    get_filename_component(source_dir ${source} DIRECTORY)
    file(GLOB parts CONFIGURE_DEPENDS ${source_dir}/${unit}.*.toml)
    list(SORT parts)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${source_dir})
    set(out ${PROJECT_BINARY_DIR}/generated/${folder})
    set(test_out ${PROJECT_BINARY_DIR}/generated_tests/${folder})
    set(outputs ${out}/${unit}.h)
    foreach(file IN LISTS source parts)
      get_filename_component(name ${file} NAME)
      string(REGEX REPLACE "\\.toml$" "" stem ${name})
      string(REPLACE "." "_" stem ${stem})
      list(APPEND outputs ${out}/${stem}.cpp)
    endforeach()
    add_custom_command(
      OUTPUT ${outputs} ${test_out}/${unit}RoundTripTest.cpp
      COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/xpgcodegen/generate.py ${source} ${parts}
              --out ${out} --test-out ${test_out} --include-dir ${folder}
              --source-root ${PROJECT_SOURCE_DIR} --depfile ${out}/${unit}.d
      DEPENDS ${source} ${parts} ${generator}
      DEPFILE ${out}/${unit}.d
      COMMENT "Generating element classes of ${unit}"
      VERBATIM)
    list(FIND ARG_TEST_DESCRIPTIONS ${description} test_only)
    if(test_only EQUAL -1)
      target_sources(${ARG_TARGET} PRIVATE ${outputs})
      if(TARGET ${tests})
        target_sources(${tests} PRIVATE ${test_out}/${unit}RoundTripTest.cpp)
      endif()
    elseif(TARGET ${tests})
      target_sources(${tests} PRIVATE ${outputs} ${test_out}/${unit}RoundTripTest.cpp)
    endif()
  endforeach()
endfunction()
