# One static library per folder; tests of a folder in <folder>/tests/*.cpp
# become one GoogleTest executable.

set_property(GLOBAL PROPERTY AP_SYSTEM_LIBS "")
set_property(GLOBAL PROPERTY AP_SYSTEM_TEST_DIRS "")

# Matched within the folder: a checkout whose own path holds "tests/" or
# "tools/" keeps its sources.
function(_ap_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "(^|/)(tests|bench|fuzz|tools)/")
  list(FILTER srcs EXCLUDE REGEX "(^|/)main\\.cpp$")
  list(TRANSFORM srcs PREPEND ${dir}/)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Host layers: ap_host_folder(<lib> DEPS <libs...>)
function(ap_host_folder name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  _ap_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
  _ap_tests(${name} ${CMAKE_CURRENT_SOURCE_DIR} ${name})
endfunction()

# <dir>/tests/*.cpp is the unit test executable <name>_tests, labelled
# "unit"; <dir>/tests/system/*.cpp, tests that start the sandboxed daemon,
# is <name>_system_tests, labelled "system" (left out of the armhf run).
# Both include the helpers in <dir>/tests.
function(_ap_tests name dir)
  _ap_test_exe(${name}_tests unit "${dir}/tests" "${dir}/tests/*.cpp" ${ARGN})
  if(NOT CMAKE_CROSSCOMPILING)  # the device build runs no system test
    _ap_test_exe(${name}_system_tests system "${dir}/tests" "${dir}/tests/system/*.cpp" ${ARGN})
  endif()
endfunction()

function(_ap_test_exe exe label helpers pattern)
  file(GLOB tests CONFIGURE_DEPENDS ${pattern})
  if(NOT tests)
    return()
  endif()
  add_executable(${exe} ${tests})
  target_include_directories(${exe} PRIVATE ${helpers})  # the folder's test helpers
  target_link_libraries(${exe} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${label})
  # The tests' environment: the tree, the build, and the log file of the
  # daemon's code per executable inside the build, not the host's /tmp.
  # Set after discovery: a list value does not pass through PROPERTIES.
  set(logs ${CMAKE_BINARY_DIR}/Testing/logs)
  file(MAKE_DIRECTORY ${logs})
  set(env ${CMAKE_CURRENT_BINARY_DIR}/${exe}_env.cmake)
  file(WRITE ${env} "foreach(t IN LISTS ${exe}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT \"AP_SOURCE_DIR=${CMAKE_SOURCE_DIR};"
    "AP_BINARY_DIR=${CMAKE_BINARY_DIR};AP_LOG_FILE=${logs}/${exe}.log\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env})
endfunction()

# One tool executable build/.../tools/<name> from <name>.cpp. In a cross
# build no binfmt handler runs a device program, so tools/<name> is a script
# that runs it (tools/target/<name>) through the emulator, started under the
# tool's name (tools/target/as/<name>) so that killall and pidof find it.
function(ap_tool src)
  get_filename_component(n ${src} NAME_WE)
  add_executable(tool_${n} ${src})
  target_link_libraries(tool_${n} PRIVATE ${ARGN})
  set_property(GLOBAL APPEND PROPERTY AP_TOOL_TARGETS tool_${n})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(dir ${CMAKE_BINARY_DIR}/tools/target)
    set_target_properties(tool_${n} PROPERTIES OUTPUT_NAME ${n} RUNTIME_OUTPUT_DIRECTORY ${dir})
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
    list(SUBLIST CMAKE_CROSSCOMPILING_EMULATOR 1 -1 args)
    list(JOIN args " " args)
    find_program(AP_EMULATOR_PROGRAM ${emulator} REQUIRED)
    file(MAKE_DIRECTORY ${dir}/as)
    file(CREATE_LINK ${AP_EMULATOR_PROGRAM} ${dir}/as/${n} SYMBOLIC)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/tools/${n}
      CONTENT "#!/bin/sh\nexec ${dir}/as/${n} ${args} $<TARGET_FILE:tool_${n}> \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    set_target_properties(tool_${n} PROPERTIES OUTPUT_NAME ${n} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  endif()
endfunction()

# System folders: the modules of one subsystem. They call each other freely,
# so every test and the daemon link all of them as one group.
function(ap_system_folder name)
  _ap_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC host_engine host_pal host_device
    PkgConfig::CJSON PkgConfig::LIBNL OpenSSL::Crypto Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY AP_SYSTEM_LIBS ${name})
  set_property(GLOBAL APPEND PROPERTY AP_SYSTEM_TEST_DIRS "${name}|${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

function(ap_system_finish)
  get_property(libs GLOBAL PROPERTY AP_SYSTEM_LIBS)
  add_library(ap_system INTERFACE)
  if(libs)
    target_link_libraries(ap_system INTERFACE "$<LINK_GROUP:RESCAN,${libs}>")
  endif()
  target_link_libraries(ap_system INTERFACE host_engine host_pal host_device
    PkgConfig::CJSON PkgConfig::LIBNL OpenSSL::Crypto Threads::Threads)
  # The log service refers to the daemon's text table weakly, which alone
  # would not pull it out of the core archive.
  target_link_options(ap_system INTERFACE "LINKER:--undefined=logRelatedTbl_en")

  add_executable(apd ${CMAKE_SOURCE_DIR}/core/main.cpp)
  target_link_libraries(apd PRIVATE ap_system)

  get_property(dirs GLOBAL PROPERTY AP_SYSTEM_TEST_DIRS)
  foreach(entry ${dirs})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 dir)
    # Project tools built on the system's own code: <folder>/tools/<name>.cpp.
    file(GLOB tools CONFIGURE_DEPENDS ${dir}/tools/*.cpp)
    foreach(t ${tools})
      ap_tool(${t} ap_system)
    endforeach()
    _ap_tests(${name} ${dir} ap_system)
  endforeach()
  # What the virtual device runs (scripts/run): the daemon and its tools.
  get_property(tool_targets GLOBAL PROPERTY AP_TOOL_TARGETS)
  add_custom_target(device DEPENDS apd ${tool_targets})
endfunction()
