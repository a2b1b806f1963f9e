# The speaker: its synthesiser sample by sample, and SDL on its dummy driver.
# Whatever driver SDL ends up loading, the sound server's client library
# keeps its own allocations, as in the end-to-end tests.
add_executable(speaker_test ${CMAKE_CURRENT_LIST_DIR}/speaker_test.cpp)
target_link_libraries(speaker_test PRIVATE blackjack_host GTest::gtest_main)
# The longest listens to SDL's dummy device for five seconds.
gtest_discover_tests(speaker_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 30 ENVIRONMENT
                     "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
