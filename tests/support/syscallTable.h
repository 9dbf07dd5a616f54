// tests/support/syscallTable.h -- restores a swapped system-call table when a test scope ends.
//
// The program reaches the Win32 calls whose failures matter through tables (SharedMemSyscalls,
// Win32Syscalls, SharedMemSyscalls, FileSyscalls); a test swaps entries to inject faults and a guard
// puts the whole table back, also when an assertion ends the test early.
#ifndef TESSEL_TEST_SYSCALLTABLE_H
#define TESSEL_TEST_SYSCALLTABLE_H

template <typename Table>
class SyscallTableGuard {
public:
    explicit SyscallTableGuard(Table &table) : m_table(table), m_saved(table) {}
    ~SyscallTableGuard() { m_table = m_saved; }
    SyscallTableGuard(const SyscallTableGuard &) = delete;
    SyscallTableGuard &operator=(const SyscallTableGuard &) = delete;

private:
    Table &m_table;
    Table m_saved;
};

#endif
