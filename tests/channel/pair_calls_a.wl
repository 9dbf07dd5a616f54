(* One side of two kernels whose calls overlap on one SAS session (pair_calls_b.wl is the other).
   The session's SAS holds its reply to every libref assignment (task 200) and its member listing
   (task 110) for 2.5 seconds, and B starts its own call as soon as A has started one, so that B's
   call always arrives while A's first task runs (B says so in a file just before each call, which
   A finds when its own call has ended). A's import by Path assigns the libref "tessel" to
   its folder and then reads tessel.x; its member listing writes WORK.MEMLIST and then reads it.
   Both belong to the whole session: each answer must still be the caller's own data set (the
   column "side") and its own library's members. The DATA step writes x as the SAS7BDAT file the
   import names by its Path. *)
Needs["Tessel`"]
docs = $UserDocumentsDirectory;
KernelTest`SetEnvironment["TESSEL_SAS_DELAY", "200:2.5"]
KernelTest`SetEnvironment["TESSEL_SAS_HOLD_MUTEX", "110:2.5"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
tslSubmit[Code -> "libname la \"" <> docs <> "\"; data la.x; side = \"A\"; run; data la.onlya; y = 1; run;", SASResults -> {"None"}]
KernelTest`WaitForFile[FileNameJoin[{docs, "x.sas7bdat"}], 10];
Export[FileNameJoin[{docs, "session up.txt"}], "a", "Text"];
KernelTest`WaitForFile[FileNameJoin[{docs, "b ready.txt"}], 60]
(* The import: B's import of its own x.sas7bdat starts while A's libref assignment runs *)
Export[FileNameJoin[{docs, "a imports.txt"}], "a", "Text"];
r = tslImport[Path -> FileNameJoin[{docs, "x.sas7bdat"}], MMDataset -> False];
Part[r, 2]
FileExistsQ[FileNameJoin[{docs, "b imports.txt"}]]
KernelTest`WaitForFile[FileNameJoin[{docs, "b imported.txt"}], 60]
(* The listing: B lists its library while A's PROC DATASETS runs *)
Export[FileNameJoin[{docs, "a lists.txt"}], "a", "Text"];
members = tslListMembers[Libname -> "la", MemType -> {"DATA"}];
{Length[Part[members, 2]], Part[members, 2, 1, 2], Part[members, 2, 2, 2]}
FileExistsQ[FileNameJoin[{docs, "b lists.txt"}]]
KernelTest`WaitForFile[FileNameJoin[{docs, "b done.txt"}], 60]
tslExitSAS[]
Uninstall[link];
