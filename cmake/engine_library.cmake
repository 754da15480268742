# The .cpp files below the current folder into the variable: FLAT (true) the folder's own only;
# every later argument names a subfolder left out.
function(engine_collect_sources variable flat)
  if(flat)
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  foreach(excluded IN LISTS ARGN)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${excluded}/")
  endforeach()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# One library per top folder: every .cpp below the folder is a source (FLAT: the folder's own
# only, when a subfolder is a library of its own; EXCLUDE: every folder but the named
# subfolders, each a library of its own), headers sit beside
# them and are included by their path from the project root ("core/memory/...").
function(engine_library name)
  cmake_parse_arguments(ARG "FLAT" "" "DEPENDS;EXCLUDE" ${ARGN})
  engine_collect_sources(sources ${ARG_FLAT} ${ARG_EXCLUDE})
  if(NOT sources)
    # A folder whose first sources have not arrived yet still links for its dependants.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# An executable of every .cpp below the current folder (FLAT: of the folder itself only, when
# its subfolders are executables of their own; EXCLUDE: without the named subfolders, each an
# executable of its own), linked with the given libraries; sets ${name}_BUILT in the caller
# when there were sources.
function(engine_folder_executable name)
  cmake_parse_arguments(ARG "FLAT" "" "DEPENDS;EXCLUDE" ${ARGN})
  engine_collect_sources(sources ${ARG_FLAT} ${ARG_EXCLUDE})
  if(NOT sources)
    set(${name}_BUILT FALSE PARENT_SCOPE)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  set(${name}_BUILT TRUE PARENT_SCOPE)
endfunction()

# The sanitizer options of every test and of every fuzz corpus replay. AddressSanitizer keeps
# the frames of returned functions on a side stack, so that a use of a returned frame's locals
# is caught. Every test runs with it: none needs a frame's address to stay on the thread's own
# stack (an exemption would name its tests here and say why).
#
# The embedded script runtime (Mono) leaks a few dozen small blocks that it keeps to the end of
# the process: LeakSanitizer ignores blocks allocated inside its library, and nothing else. On a
# crash it would write a report file and start a debugger; tests want neither.
# libvorbis (under libsndfile's Ogg reader) loses its codec set-up block when a damaged Vorbis
# header fails to decode; the audio sound reader's corpus replays such files.
# libwebsockets loses a 72-byte block when a server context cannot bind its port; the WebSocket
# host's tests refuse a taken port.
# Redzones of 32 bytes: the leak check takes a library's thread-local block allocated at run time
# (LLVM's, under Mesa's rasteriser, 24 bytes) for one of glibc's own when its address lies 16 bytes
# into a page, reads a size from the bytes before it and scans a range that is not mapped ("Tracer
# caught signal 11" at the exit of a process that used the OpenGL device, after every test had
# passed). With 32-byte redzones a block of that size never starts there.
file(WRITE "${PROJECT_BINARY_DIR}/lsan_suppressions.txt"
     "leak:libmonosgen-2.0.so.1\nleak:libvorbis.so.0\nleak:libwebsockets.so.17\n")
set(ENGINE_TEST_ENVIRONMENT
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan_suppressions.txt;ASAN_OPTIONS=detect_stack_use_after_return=1:abort_on_error=0:detect_leaks=1:redzone=32;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${PROJECT_BINARY_DIR}/lsan_suppressions.txt;MONO_CRASH_NOFILE=1")
# Mesa's software rasteriser draws on the calling thread. With its worker threads (one per core
# for every context) LeakSanitizer's tracer crashed now and again while it stopped the threads
# for its check at the exit of a process that had used the OpenGL device ("Tracer caught signal
# 11", after every test had passed). The frames are the same either way.
list(APPEND ENGINE_TEST_ENVIRONMENT "LP_NUM_THREADS=0")
# Nor does Mesa keep a shader disk cache in test runs. Its writer thread was still storing a
# new program when a short test ended on an empty cache (a fresh build tree), and LeakSanitizer's
# tracer crashed on it the same way; under ThreadSanitizer the cache's threads also hand work over
# through barriers the tool sees only half of, and it reports them as races.
list(APPEND ENGINE_TEST_ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true")

# One GoogleTest executable per library; every test case runs as its own CTest test so
# process-wide engine state starts fresh in each.
function(engine_tests name)
  cmake_parse_arguments(ARG "FLAT" "" "DEPENDS;EXCLUDE" ${ARGN})
  set(flat)
  if(ARG_FLAT)
    set(flat FLAT)
  endif()
  engine_folder_executable(${name} ${flat} EXCLUDE ${ARG_EXCLUDE} DEPENDS ${ARG_DEPENDS} GTest::gmock GTest::gtest_main)
  if(NOT ${name}_BUILT)
    return()
  endif()
  if(ENGINE_TEST_EXECUTABLES AND NOT name IN_LIST ENGINE_TEST_EXECUTABLES)
    # Left out: the target stays for the folder's own settings, but is neither built by
    # default nor registered.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  if(ENGINE_SANITIZE_THREAD)
    # The embedded script runtime (Mono) is not run under ThreadSanitizer: its collector stops
    # threads with signals and scans their stacks, which the race detector cannot follow. Its
    # tests stay in the other sanitizer build.
    get_target_property(test_sources ${name} SOURCES)
    list(FILTER test_sources EXCLUDE REGEX "_mono_test\\.cpp$")
    set_property(TARGET ${name} PROPERTY SOURCES ${test_sources})
  endif()
  # The discovered tests' properties are re-split on every ';', so a list of variables cannot go
  # in their ENVIRONMENT property: every one after the first would become a property name. The
  # variables are set by running each test (and the discovery) through "cmake -E env".
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${ENGINE_TEST_ENVIRONMENT}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST)
  # CTest's one process per case hides state that one test leaves to the next; the shuffled
  # one-process run (tools/run_tests_shuffled.sh) takes each executable whole from this list.
  # An executable whose every case needs a process of its own sets ENGINE_PROCESS_PER_TEST on
  # its target, saying why beside it; its line is marked, and the run names it as left out.
  set_property(GLOBAL APPEND PROPERTY ENGINE_TEST_EXECUTABLES
    "$<$<BOOL:$<TARGET_PROPERTY:${name},ENGINE_PROCESS_PER_TEST>>:# >$<TARGET_FILE:${name}>")
endfunction()

# Benchmarks: one executable per library, linked with Google Benchmark's main.
# FLAT leaves the sources of subfolders to binaries of their own.
function(engine_bench name)
  cmake_parse_arguments(ARG "FLAT" "" "DEPENDS" ${ARGN})
  if(ARG_FLAT)
    engine_folder_executable(${name} FLAT DEPENDS ${ARG_DEPENDS} benchmark::benchmark_main)
  else()
    engine_folder_executable(${name} DEPENDS ${ARG_DEPENDS} benchmark::benchmark_main)
  endif()
  if(${name}_BUILT)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/benchmarks")
  endif()
endfunction()
