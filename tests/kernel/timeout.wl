(* tests/kernel/timeout.wl -- run with -timeout 6 (long enough for a loaded machine to start a program, short for a test): waits on a program give up. *)
link = Install["kernel_testprog"]
LinkRead[link]
ktEcho[Label -> "after the timeout"]
Install["kernel_noconnect", KernelTest`LinkNameSuffix -> ",hang"]
