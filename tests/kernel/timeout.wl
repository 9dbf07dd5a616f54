(* tests/kernel/timeout.wl -- run with -timeout 2: waits on a program give up. *)
link = Install["kernel_testprog"]
LinkRead[link]
ktEcho[Label -> "after the timeout"]
Install["kernel_noconnect", KernelTest`LinkNameSuffix -> ",hang"]
