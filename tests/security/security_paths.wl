(* Paths that would change a SAS program if they stood in double quotes: the Documents folder (so
   the print-to log and listing, the start-up program and the temp programs) is named
   C:\tslsec\R&D\100%sure\O'Neil&mtxname, where &mtxname would resolve to the task mutex's name
   in a double-quoted string of the start-up program, %sure would be a macro call and the quote
   would end a single-quoted one. A submit must find its log there, a data set in that folder must
   import by its path (the temporary libref), and the folder must be assigned as a library and
   listed. *)
Needs["Tessel`"]
KernelTest`SetEnvironment["TESSEL_SAS_CLOCK", "2026-03-07T10:04"]
KernelTest`SetDocumentsFolder["C:\\tslsec\\R&D\\100%sure\\O'Neil&mtxname"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
tslSubmit[Code -> "%put mark=OK; libname odd 'C:\\tslsec\\R&D\\100%sure\\O''Neil&mtxname'; data odd.class; x=1; y='a'; run;", SASResults -> {"SASLog"}]
FileNames["*.sas7bdat", "C:\\tslsec\\R&D\\100%sure\\O'Neil&mtxname"]
tslImport[Path -> "C:\\tslsec\\R&D\\100%sure\\O'Neil&mtxname\\class.sas7bdat", MMDataset -> False]
tslAssignLibname[Libname -> "second", Path -> "C:\\tslsec\\R&D\\100%sure\\O'Neil&mtxname"]
members = tslListMembers[Libname -> "second"];
{Length[Part[members, 2]], Part[members, 2, 1, 2]}
tslDataSetExistsQ[LibDotMember -> "second.class"]
tslExitSAS[];
Uninstall[link];
