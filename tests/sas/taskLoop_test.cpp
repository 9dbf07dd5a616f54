// tests/sas/taskLoop_test.cpp -- placeholder
