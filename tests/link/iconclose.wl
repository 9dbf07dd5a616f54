(* Closing the icon window while the program waits for a call ends it with exit code 0. *)
link = Install["tessel"];
KernelTest`CloseIconWindow[link]
KernelTest`WaitForExit[link]
