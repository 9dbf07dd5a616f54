(* tests/kernel/sas.wl -- what the SAS session tests build on: the -sasexe and -realdata paths, variables of the
   kernel's own environment as the programs inherit them, the SAS stand-ins' record with this
   machine's folders replaced, and the count of running SAS processes. *)
FileExistsQ[KernelTest`SASExe]
StringTake[KernelTest`SASExe, -8]
KernelTest`SetEnvironment["KT_GREETING", "hello, world"]
Environment["KT_GREETING"]
KernelTest`SetEnvironment["KT_GONE", "soon gone"]; KernelTest`SetEnvironment["KT_GONE", None]
Environment["KT_GONE"]
KernelTest`SetEnvironment["KT_GONE", None]
KernelTest`SetEnvironment["A=B", "x"]
KernelTest`SetEnvironment["KT_NUMBER", 5]
record = Environment["TESSEL_SAS_RECORD"];
StringTake[record, -15]
KernelTest`SASRecord[]
KernelTest`SASProcesses[]
l = Install["kernel_testprog"];
ktEnvironment["KT_GREETING"]
ktEnvironment["KT_GONE"]
release = FileNameJoin[{$UserDocumentsDirectory, "release sas.txt"}];
pid = ktStart[KernelTest`SASExe, "-wait \"" <> release <> "\" -sysin " <> FileNameJoin[{$UserDocumentsDirectory, "tslspg2026121820471_1234.sas"}]];
KernelTest`WaitForFile[record, 20]
KernelTest`SASProcesses[]
KernelTest`SASRecord[]
KernelTest`SASRecord[]
Export[release, "go", "Text"];
ktWaitChild[pid]
KernelTest`SASProcesses[]
KernelTest`SASRecord[]
ktWaitChild[ktStart[KernelTest`SASExe, "-log " <> FileNameJoin[{$UserDocumentsDirectory, "TSLUPG_77.log"}] <> " -x tslspgnot -y atslspg1 " <> KernelTest`SASExe <> "2"]]
KernelTest`RealData
ktWaitChild[ktStart[KernelTest`SASExe, "-sysin " <> FileNameJoin[{KernelTest`RealData, "haven", "hadley.sas7bdat"}] <> " -x C:\\tsl-realdata2\\a"]]
KernelTest`WaitForFile[FileNameJoin[{$UserDocumentsDirectory, "never there.txt"}], 0.3]
KernelTest`SASRecord[]
