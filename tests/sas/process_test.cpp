// tests/sas/process_test.cpp -- placeholder
