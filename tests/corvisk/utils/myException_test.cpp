/*
 * Throws a myException and catches it as std::exception, whose what() must give the message
 * unchanged.
 */
#include "utils/myException.h"

#include <gtest/gtest.h>

TEST(myException, CarriesItsMessage) {
    try {
        throw myException("Underflow in samplingF / i=3");
    } catch (std::exception& e) {
        EXPECT_STREQ("Underflow in samplingF / i=3", e.what());
    }
}
