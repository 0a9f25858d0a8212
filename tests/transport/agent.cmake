# Key agent and key-use messages, tested through a small host program run from a private
# program directory beside fake or real PuTTY tools.
add_executable(agent_host ${CMAKE_CURRENT_LIST_DIR}/agent_host.cpp)
target_link_libraries(agent_host PRIVATE velkor_transport)
target_include_directories(agent_host PRIVATE ${PROJECT_SOURCE_DIR})
velkor_gtest(NAME test_sshagent LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sshagent.cpp
  LIBS velkor_transport)
target_compile_definitions(test_sshagent PRIVATE AGENT_HOST="$<TARGET_FILE:agent_host>")
add_dependencies(test_sshagent agent_host)
