(* The link accepts only the program the kernel started with its one-time key. Before the real
   tessel.exe connects, intruders are queued at the kernel's listening end: one that speaks the
   stream without a key, keys with every digit wrong, one digit short, one digit too many, bytes of
   the right length that are no hex digits, one that connects and sends nothing, and a flood of 64
   connections with wrong keys; each key is followed by the symbol End, a whole installation. The
   kernel must drop every one of them unserved and install the real program, whose twelve
   functions all work afterwards; no intruder receives a byte, neither during the installation
   nor during the calls, and once the program is connected the port takes no connection at all. *)
Needs["Tessel`"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
link = Install["tessel", KernelTest`Intruders -> {"NoKey", "WrongKey", "ShortKey", "LongKey", "GarbageKey", "Silent", "Flood"}]
Length[Select[KernelTest`InstallItems[link], Function[{i}, Head[i] === DefineExternal]]]
(* every function, through the one link *)
tslStartSAS[Path -> KernelTest`SASExe];
tslSubmit[Code -> "data a; x=1; s='k'; output; x=2; s='l'; output; run;", SASResults -> {"None"}]
Head[tslReportLastRun[]]
tslCheckSAS[]
tslAssignLibname[Libname -> "keys", Path -> "C:\\tsldocs"]
tslExport[{{"LibDotMember" -> "keys.b", "Variables" -> {{"Name" -> "x", "Type" -> "Numeric"}}}, {{1}, {2}}}]
tslDataSetExistsQ[LibDotMember -> "keys.b"]
Function[{m}, Part[m, 2]] /@ Part[tslListMembers[Libname -> "keys"], 2]
Part[tslImport[LibDotMember -> "work.a", MMDataset -> False], 2]
Head[tslPreferences[]]
tslResetSAS[]
tslExitSAS[];
(* the intruders: each dropped, none sent a byte; the port is closed to latecomers *)
KernelTest`IntruderReport[link]
Uninstall[link];
