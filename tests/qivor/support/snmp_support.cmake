# Test helpers for everything that speaks SNMP: a scripted fake client and a
# harness that runs snmpsimd on loopback. Include this file from a test folder's
# CMakeLists.txt and link qivor_snmp_test_support.
include_guard(GLOBAL)

add_library(qivor_snmp_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fake_snmp_client.cpp
)
target_include_directories(qivor_snmp_test_support PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qivor_snmp_test_support PUBLIC qivor_snmp)
tools_sanitize(qivor_snmp_test_support)

add_library(qivor_snmpsim_harness STATIC
  ${CMAKE_CURRENT_LIST_DIR}/snmpsim_agents.cpp
)
target_include_directories(qivor_snmpsim_harness PUBLIC ${CMAKE_CURRENT_LIST_DIR})
tools_sanitize(qivor_snmpsim_harness)
