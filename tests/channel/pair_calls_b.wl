(* The other side of pair_calls_a.wl: joins A's session, makes a library of its own in the Tessel
   folder with a data set x of its own, and starts each call just after A has started its own. *)
Needs["Tessel`"]
docs = $UserDocumentsDirectory;
KernelTest`WaitForFile[FileNameJoin[{docs, "session up.txt"}], 60]
link = Install["tessel"]; tslStartSAS[Path -> KernelTest`SASExe]
mine = FileNameJoin[{docs, "Tessel"}];
tslSubmit[Code -> "libname lb \"" <> mine <> "\"; data lb.x; side = \"B\"; run; data lb.onlyb; y = 1; run;", SASResults -> {"None"}]
KernelTest`WaitForFile[FileNameJoin[{mine, "x.sas7bdat"}], 10];
Export[FileNameJoin[{docs, "b ready.txt"}], "b", "Text"];
KernelTest`WaitForFile[FileNameJoin[{docs, "a imports.txt"}], 60]
Export[FileNameJoin[{docs, "b imports.txt"}], "b", "Text"];
r = tslImport[Path -> FileNameJoin[{mine, "x.sas7bdat"}], MMDataset -> False];
Part[r, 2]
Export[FileNameJoin[{docs, "b imported.txt"}], "b", "Text"];
KernelTest`WaitForFile[FileNameJoin[{docs, "a lists.txt"}], 60]
Export[FileNameJoin[{docs, "b lists.txt"}], "b", "Text"];
members = tslListMembers[Libname -> "lb", MemType -> {"DATA"}];
{Length[Part[members, 2]], Part[members, 2, 1, 2], Part[members, 2, 2, 2]}
Export[FileNameJoin[{docs, "b done.txt"}], "b", "Text"];
Uninstall[link];
