// tests/sas/store_test.cpp -- the data set store of the SAS stand-in.
#include <gtest/gtest.h>
