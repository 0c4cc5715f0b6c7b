#include <gtest/gtest.h>
TEST(Action, Placeholder) {}
