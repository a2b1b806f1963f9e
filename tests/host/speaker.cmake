# The speaker: its synthesiser sample by sample, and SDL on its dummy driver.
add_executable(speaker_test ${CMAKE_CURRENT_LIST_DIR}/speaker_test.cpp)
target_link_libraries(speaker_test PRIVATE blackjack_host GTest::gtest_main)
gtest_discover_tests(speaker_test DISCOVERY_TIMEOUT 60)
