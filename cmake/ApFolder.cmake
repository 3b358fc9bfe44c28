# One static library per folder; tests of a folder in <folder>/tests/*.cpp
# become one GoogleTest executable.

set_property(GLOBAL PROPERTY AP_SYSTEM_LIBS "")
set_property(GLOBAL PROPERTY AP_SYSTEM_TEST_DIRS "")

function(_ap_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/(tests|bench|fuzz|tools)/")
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Host layers: ap_host_folder(<lib> DEPS <libs...>)
function(ap_host_folder name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  _ap_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "AP_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        ENVIRONMENT_MODIFICATION "AP_BINARY_DIR=set:${CMAKE_BINARY_DIR}")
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
      get_filename_component(n ${t} NAME_WE)
      add_executable(tool_${n} ${t})
      set_target_properties(tool_${n} PROPERTIES OUTPUT_NAME ${n} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
      target_link_libraries(tool_${n} PRIVATE ap_system)
    endforeach()
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    if(tests)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ap_system GTest::gtest GTest::gmock GTest::gtest_main)
      gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "AP_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        ENVIRONMENT_MODIFICATION "AP_BINARY_DIR=set:${CMAKE_BINARY_DIR}")
    endif()
  endforeach()
endfunction()
