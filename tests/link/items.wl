(* The kernel receives the installation items, in order, exactly as the program defines them. *)
link = Install["tessel"];
KernelTest`PrintInstallItems[link];
Length[KernelTest`InstallItems[link]]
Uninstall[link];
