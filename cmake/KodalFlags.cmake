# One INTERFACE target carries the flags every Kodal target is built with.
add_library(kodal_flags INTERFACE)
target_compile_features(kodal_flags INTERFACE cxx_std_20)
target_compile_options(kodal_flags INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor
    -Woverloaded-virtual -Wshadow)

# GCC 12 at -O3 reports impossible std::string copies as -Wrestrict (a known
# false positive of libstdc++'s inlined string code, on every string append).
# Real overlapping copies are caught by the ASan build instead.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(kodal_flags INTERFACE -Wno-restrict)
endif()

if(KODAL_CI)
    target_compile_options(kodal_flags INTERFACE -Werror)
    target_compile_definitions(kodal_flags INTERFACE _GLIBCXX_ASSERTIONS)
endif()

if(KODAL_SANITIZE)
    target_compile_options(kodal_flags INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(kodal_flags INTERFACE -fsanitize=address,undefined)
    # GCC's uninitialized-use analysis misfires on instrumented code (std::regex,
    # std::function); the sanitizers themselves watch memory in these builds.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(kodal_flags INTERFACE -Wno-maybe-uninitialized)
    endif()
endif()

# Fuzz targets: real libFuzzer binaries under clang with KODAL_FUZZ, otherwise a
# small driver that replays a corpus folder so ctest can run it with any compiler.
function(kodal_add_fuzzer name)
    cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE kodal_flags ${F_LIBS})
    if(KODAL_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    endif()
    if(F_CORPUS)
        if(KODAL_FUZZ)
            add_test(NAME fuzz_replay_${name}
                     COMMAND ${name} -runs=0 ${F_CORPUS})
        else()
            add_test(NAME fuzz_replay_${name} COMMAND ${name} ${F_CORPUS})
        endif()
        set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS fuzz)
    endif()
endfunction()

# A GoogleTest executable over kodalcore and the shared test kit
# (tests/kit/testkit.h), registered test by test with CTest.
function(kodal_core_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE kodal_flags kodalcore kodal_testkit GTest::gtest
                          GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        KODAL_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS core ENVIRONMENT "KODAL_TEST=1")
endfunction()
