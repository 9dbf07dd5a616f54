(* tests/kernel/dies.wl -- the kernel dies (the way KT_CRASH names, see dies-test.sh) while its
   program runs and a child of that program waits for a file that never comes. *)
l = Install["kernel_testprog"];
pid = ktStart[KernelTest`SASExe, "-wait nowhere.txt"];
KernelTest`SASProcesses[]
KernelTest`Crash[Environment["KT_CRASH"]]
Print["not reached"]
