(* Stored preferences are the defaults of tslImport and tslSubmit: a call that does not give an
   option takes the stored value, one that gives it takes its own, and the values stored by hand
   before the start-up apply in the same way. A tslPreferences[] that only shows the table changes
   nothing later: the member listing stays a plain list. *)
Needs["Tessel`"]
key = "HKCU\\Software\\Brindlemoor\\tessel\\3.0\\Options";
link = Install["tessel"];
tslStartSAS[Path -> KernelTest`SASExe];
tslSubmit[Code -> "data a; x=1; d='07MAR2026'd; format d date9.; output; x=2; output; run;", SASResults -> {"None"}]
Head[Part[tslListMembers[], 2]]
tslPreferences[];
Head[Part[tslListMembers[], 2]]
tslPreferences[SASResults -> {"SASLog"}, MMDataset -> False]
r = tslSubmit[Code -> "data b; z=3; run;"]; {Head[r], Length[Part[r, 1]], StringContainsQ[Part[r, 1, 1, 1, 1, 1], "data b"]}
Part[tslImport[LibDotMember -> "work.a"], 2]
r = tslSubmit[Code -> "data b; z=3; run;", SASResults -> {"All"}]; {Head[r], Length[Part[r, 1]]}
Part[tslImport[LibDotMember -> "work.a", MMDataset -> True], 2]
tslPreferences[MMDataset -> True, NumberRows -> False, MaxRows -> 3, ApplyFormatToType -> {"None"}]
Part[tslImport[LibDotMember -> "work.a"], 2]
Part[tslImport[LibDotMember -> "work.a", NumberRows -> True, MaxRows -> 0, ApplyFormatToType -> {"All"}], 2]
tslExitSAS[];
Uninstall[link];
KernelTest`SetRegistryValue[key, "ShowSASOutput", 0];
KernelTest`SetRegistryValue[key, "ShowSASLog", 0];
KernelTest`SetRegistryValue[key, "ImportAsMMDataset", 1];
KernelTest`SetRegistryValue[key, "NumberRowsInMMDataset", 1];
KernelTest`SetRegistryValue[key, "MaxRowsDisplayedInMMDataset", 0];
link = Install["tessel"];
tslStartSAS[Path -> KernelTest`SASExe];
tslSubmit[Code -> "data a; x=1; d='07MAR2026'd; format d date9.; run;"]
Part[tslImport[LibDotMember -> "work.a"], 2]
tslExitSAS[];
Uninstall[link];
